#include "desktop/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "base/utf8.h"

namespace desktop {

namespace {

// How long a borrowed key keeps its symbol after its last event reached the target. A client
// looks a key up in the key map as it stands when it handles the event, which for a busy one
// (our own window, whose loop waits for the command to return) comes later; remapping the key
// before then would change what it reads.
constexpr auto kReadGrace = std::chrono::milliseconds(400);

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

std::optional<unsigned long> keysym_for(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return std::nullopt;  // controls
  if (c < 0x100) return static_cast<unsigned long>(c);  // ASCII and Latin-1 keysyms
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return 0x01000000UL + c;
}

std::vector<KeyStroke> key_strokes(std::string_view utf8) {
  std::vector<KeyStroke> out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = base::utf8::next(utf8, pos);
    if (c == U'\r' && pos < utf8.size() && utf8[pos] == '\n') continue;  // "\r\n" is one Return
    if (auto ks = keysym_for(c)) out.push_back(KeyStroke{*ks});
  }
  return out;
}

std::size_t count_chars(std::string_view utf8) { return base::utf8::count(utf8); }

struct Keyboard::Impl {
  using Clock = std::chrono::steady_clock;
  // A key code with no symbol of its own, lent to a character for a while.
  struct SpareKey {
    KeyCode code = 0;
    unsigned long sym = NoSymbol;  // the symbol it is lent to, or NoSymbol
    Clock::time_point free_at{};   // when the target has had time to read its last event
  };

  std::unique_ptr<Display, DisplayCloser> display;
  int min_keycode = 0, max_keycode = 0, per_keycode = 0;
  std::map<unsigned long, std::pair<KeyCode, int>> keys;  // keysym -> key code, shift level
  std::vector<SpareKey> spare;                            // least recently used first
  KeyCode shift = 0;

  void read_map() {
    Display* d = display.get();
    XDisplayKeycodes(d, &min_keycode, &max_keycode);
    const int count = max_keycode - min_keycode + 1;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_keycode), count, &per_keycode);
    if (!map) return;
    for (int i = 0; i < count; ++i) {
      const KeySym* syms = map + static_cast<std::ptrdiff_t>(i) * per_keycode;
      bool empty = true;
      for (int level = 0; level < per_keycode; ++level) {
        if (syms[level] != NoSymbol) empty = false;
      }
      const auto code = static_cast<KeyCode>(min_keycode + i);
      if (empty) {
        spare.push_back(SpareKey{code});
        continue;
      }
      for (int level = 0; level < std::min(per_keycode, 2); ++level) {
        if (syms[level] != NoSymbol) keys.try_emplace(syms[level], code, level);
      }
    }
    XFree(map);
    shift = XKeysymToKeycode(d, XK_Shift_L);
  }

  SpareKey* lent_to(unsigned long sym) {
    for (auto& key : spare) {
      if (key.sym == sym) return &key;
    }
    return nullptr;
  }

  bool any_lent() const {
    return std::ranges::any_of(spare, [](const SpareKey& k) { return k.sym != NoSymbol; });
  }

  Clock::time_point give_back_at() const {
    Clock::time_point at{};
    for (const auto& key : spare) at = std::max(at, key.free_at);
    return at;
  }

  bool click(KeyCode code, bool with_shift) {
    Display* d = display.get();
    bool ok = true;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, False, CurrentTime) != 0;
    return ok;
  }

  void set_mapping(KeyCode code, KeySym sym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(std::max(per_keycode, 1)), NoSymbol);
    syms[0] = sym;
    if (syms.size() > 1) syms[1] = sym;
    XChangeKeyboardMapping(display.get(), code, static_cast<int>(syms.size()), syms.data(), 1);
  }

  // Waits until the server has handled every request so far (key events are then in the
  // target's queue, behind the mapping changes they need) and takes in the mapping changes.
  void sync() {
    XSync(display.get(), False);
    XEvent ev;
    while (XCheckTypedEvent(display.get(), MappingNotify, &ev))
      XRefreshKeyboardMapping(&ev.xmapping);
  }

  // Lends a spare key to each symbol of `syms`, taking the least recently used keys that the
  // current run does not need. A key lent before is taken only once the target has had time to
  // read its last event.
  void lend(const std::vector<unsigned long>& syms, const std::vector<KeyCode>& pinned) {
    if (syms.empty()) return;
    std::vector<SpareKey*> chosen;
    for (auto& key : spare) {
      if (chosen.size() == syms.size()) break;
      if (std::ranges::find(pinned, key.code) == pinned.end()) chosen.push_back(&key);
    }
    Clock::time_point ready{};
    for (const SpareKey* key : chosen) ready = std::max(ready, key->free_at);
    if (ready > Clock::now()) std::this_thread::sleep_until(ready);
    for (std::size_t i = 0; i < syms.size(); ++i) {
      chosen[i]->sym = syms[i];
      set_mapping(chosen[i]->code, syms[i]);
    }
    sync();
  }

  // Marks `codes` as just used: most recently used last, readable from now on for the grace.
  void used(const std::vector<KeyCode>& codes) {
    const auto free_at = Clock::now() + kReadGrace;
    std::vector<SpareKey> recent;
    std::erase_if(spare, [&](const SpareKey& key) {
      if (std::ranges::find(codes, key.code) == codes.end()) return false;
      recent.push_back(key);
      recent.back().free_at = free_at;
      return true;
    });
    spare.insert(spare.end(), recent.begin(), recent.end());
  }

  // Gives every lent key its empty mapping back.
  void give_back() {
    if (!display) return;
    for (auto& key : spare) {
      if (key.sym == NoSymbol) continue;
      set_mapping(key.code, NoSymbol);
      key.sym = NoSymbol;
    }
    sync();
  }
};

namespace {

// One keyboard at a time lends spare keys. A closed keyboard whose keys are still lent waits
// here until the target has had time to read them, then a thread of this owner gives them back;
// a keyboard opened before then takes it over instead, keys and all.
class KeymapLoans {
 public:
  KeymapLoans() = default;
  KeymapLoans(const KeymapLoans&) = delete;
  KeymapLoans& operator=(const KeymapLoans&) = delete;
  ~KeymapLoans() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (giver_.joinable()) giver_.join();
  }

  // Waits for the keyboard in use to close; the parked one, if any, comes back.
  std::unique_ptr<Keyboard::Impl> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !in_use_; });
    in_use_ = true;
    return std::move(parked_);
  }

  void put_back(std::unique_ptr<Keyboard::Impl> impl) {
    {
      std::lock_guard lock(mutex_);
      in_use_ = false;
      if (impl && impl->any_lent()) {
        parked_ = std::move(impl);
        if (!giver_.joinable()) giver_ = std::thread([this] { give_back_when_read(); });
      }
    }
    changed_.notify_all();
    // Without lent keys the display closes here, outside the lock.
  }

 private:
  void give_back_when_read() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!parked_ || in_use_) {
        changed_.wait(lock);
        continue;
      }
      const auto at = parked_->give_back_at();
      if (std::chrono::steady_clock::now() < at) {
        changed_.wait_until(lock, at);
        continue;
      }
      parked_->give_back();
      parked_.reset();
    }
    if (parked_) parked_->give_back();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool in_use_ = false;
  bool stopping_ = false;
  std::unique_ptr<Keyboard::Impl> parked_;
  std::thread giver_;  // joined when the process ends
};

KeymapLoans& keymap_loans() {
  static KeymapLoans loans;
  return loans;
}

}  // namespace

Keyboard::Keyboard(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Keyboard::~Keyboard() { keymap_loans().put_back(std::move(impl_)); }

std::expected<std::unique_ptr<Keyboard>, std::string> Keyboard::open() {
  auto impl = keymap_loans().take();
  if (impl) return std::make_unique<Keyboard>(Key{}, std::move(impl));
  impl = std::make_unique<Impl>();
  impl->display.reset(XOpenDisplay(nullptr));
  auto refuse = [&](const char* why) {
    keymap_loans().put_back(nullptr);
    return std::unexpected(std::string(why));
  };
  if (!impl->display) return refuse("cannot open the X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(impl->display.get(), &event_base, &error_base, &major, &minor)) {
    return refuse("the X server has no XTest extension");
  }
  impl->read_map();
  return std::make_unique<Keyboard>(Key{}, std::move(impl));
}

std::expected<void, std::string> Keyboard::type_text(std::string_view utf8) {
  const auto strokes = key_strokes(utf8);
  Impl& k = *impl_;
  std::size_t next = 0;
  while (next < strokes.size()) {
    // The longest run of strokes whose symbols fit the spare keys at once: those already lent
    // stay pinned for the run, the missing ones take other keys.
    std::vector<unsigned long> missing;
    std::vector<KeyCode> pinned;
    std::size_t end = next;
    for (; end < strokes.size(); ++end) {
      const auto sym = strokes[end].keysym;
      if (k.keys.contains(sym) || std::ranges::find(missing, sym) != missing.end()) continue;
      if (const auto* lent = k.lent_to(sym)) {
        if (std::ranges::find(pinned, lent->code) != pinned.end()) continue;
        if (missing.size() + pinned.size() == k.spare.size()) break;
        pinned.push_back(lent->code);
        continue;
      }
      if (missing.size() + pinned.size() == k.spare.size()) break;
      missing.push_back(sym);
    }
    if (end == next)
      return std::unexpected(std::string("no free key code to type a character with"));
    k.lend(missing, pinned);
    std::vector<KeyCode> run_codes;
    for (; next < end; ++next) {
      const auto sym = strokes[next].keysym;
      KeyCode code = 0;
      bool with_shift = false;
      if (auto it = k.keys.find(sym); it != k.keys.end()) {
        code = it->second.first;
        with_shift = it->second.second == 1;
      } else {
        code = k.lent_to(sym)->code;
        if (std::ranges::find(run_codes, code) == run_codes.end()) run_codes.push_back(code);
      }
      if (!k.click(code, with_shift)) {
        return std::unexpected(std::string("the X server refused a key event"));
      }
    }
    // The events have reached the target's queue: the grace for reading them starts now.
    k.sync();
    k.used(run_codes);
  }
  return {};
}

}  // namespace desktop
