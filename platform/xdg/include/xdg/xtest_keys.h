#pragma once
// Keys for synthetic typing through XTest: the keysym of a character, and spare key codes (those
// with no symbol) lent to characters that the keyboard map lacks. A client looks a key up in
// the key map as it stands when it handles the event, which for a busy one (a window whose loop
// waits for the typing to end, say) comes later; so a lent key is lent again, or given back,
// only once the target has had time to read its last event.
#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace xdg::xtest {

// How long a lent key keeps its symbol after its last event reached the target.
inline constexpr auto kReadGrace = std::chrono::milliseconds(400);

// The keysym that types `c`: Return for line breaks, Tab, Latin-1 and ASCII as their own
// values, anything else in the Unicode keysym range; nullopt for other control characters and
// for values that are no Unicode scalar.
std::optional<unsigned long> keysym_for_char(char32_t c);

// A key to click: the code, and whether Shift must be held for the symbol.
struct Key {
  KeyCode code = 0;
  bool shifted = false;
};

// The keyboard map of one connection and the spare keys lent from it. Borrows the display,
// which must outlive it; one thread at a time.
class KeyLender {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the keyboard map.
  explicit KeyLender(Display* display);

  // The key for `sym` in the keyboard map itself (level 1 or 2).
  std::optional<Key> mapped(unsigned long sym) const;
  // The spare key lent to `sym` now, if any.
  std::optional<KeyCode> lent_to(unsigned long sym) const;
  std::size_t spare_count() const { return spare_.size(); }

  // Lends a spare key to each of `syms` (none mapped or lent yet), taking the least recently
  // used keys outside `pinned`; a key lent before is taken only once the target has had time
  // to read its last event (this waits for that). At most spare_count() - pinned.size().
  void lend(std::span<const unsigned long> syms, std::span<const KeyCode> pinned = {});
  // The key that types `sym`: the map's own, the one lent to it, or a spare key lent to it now
  // (keys outside `pinned`). nullopt when the keyboard has no spare key.
  std::optional<Key> key_for(unsigned long sym, std::span<const KeyCode> pinned = {});

  // Waits until the server has handled every request so far (key events are then in the
  // target's queue, behind the map changes they need) and takes in the map changes.
  void sync();
  // `codes` were just clicked and synced: the read grace of those that are lent starts now,
  // and they become the most recently used.
  void used(std::span<const KeyCode> codes);

  bool any_lent() const;
  // When every lent key has been read.
  Clock::time_point give_back_at() const;
  // Gives every lent key its empty mapping back (at once: see give_back_at).
  void give_back();

 private:
  struct SpareKey {
    KeyCode code = 0;
    unsigned long sym = NoSymbol;  // the symbol it is lent to, or NoSymbol
    Clock::time_point free_at{};   // when the target has had time to read its last event
  };
  void set_mapping(KeyCode code, unsigned long sym);

  Display* display_;
  int per_keycode_ = 0;
  std::map<unsigned long, std::pair<KeyCode, int>> keys_;  // keysym -> key code, shift level
  std::vector<SpareKey> spare_;                            // least recently used first
};

}  // namespace xdg::xtest
