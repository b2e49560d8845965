/*
 * Finds the key that types a symbol on an X display, borrowing keycodes without symbols for what
 * the keyboard map lacks. The constructor sorts the map into usable and spare keys; key_for looks
 * among the usable ones, then among spares already lent, and only then remaps a spare. used
 * postpones the reuse of the codes it is given. give_back does not wait for that delay itself;
 * give_back_at tells when it has passed for every spare.
 */
#include "xdg/xtest_keys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace xdg::xtest {

std::optional<unsigned long> keysym_for_char(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return std::nullopt;  // controls
  if (c < 0x100) return static_cast<unsigned long>(c);  // ASCII and Latin-1 keysyms
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  // Other characters use X's Unicode keysym range: U+20AC becomes 0x010020AC.
  return 0x01000000UL + c;
}

KeyLender::KeyLender(Display* display) : display_(display) {
  int min_keycode = 0, max_keycode = 0;
  XDisplayKeycodes(display_, &min_keycode, &max_keycode);
  const int count = max_keycode - min_keycode + 1;
  KeySym* map =
      XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode), count, &per_keycode_);
  if (!map) return;
  for (int i = 0; i < count; ++i) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(i) * per_keycode_;
    bool empty = true;
    for (int level = 0; level < per_keycode_; ++level) {
      if (syms[level] != NoSymbol) empty = false;
    }
    const auto code = static_cast<KeyCode>(min_keycode + i);
    if (empty) {
      spare_.push_back(SpareKey{code});
      continue;
    }
    // Only the plain and shifted levels are recorded, since mapped can ask for no other modifier.
    // try_emplace keeps the lowest keycode when several carry the same symbol.
    for (int level = 0; level < std::min(per_keycode_, 2); ++level) {
      if (syms[level] != NoSymbol) keys_.try_emplace(syms[level], code, level);
    }
  }
  XFree(map);
}

std::optional<Key> KeyLender::mapped(unsigned long sym) const {
  auto it = keys_.find(sym);
  if (it == keys_.end()) return std::nullopt;
  return Key{it->second.first, it->second.second == 1};
}

std::optional<KeyCode> KeyLender::lent_to(unsigned long sym) const {
  for (const auto& key : spare_) {
    if (key.sym == sym) return key.code;
  }
  return std::nullopt;
}

void KeyLender::set_mapping(KeyCode code, unsigned long sym) {
  std::vector<KeySym> syms(static_cast<std::size_t>(std::max(per_keycode_, 1)), NoSymbol);
  syms[0] = sym;
  // X reads a lone alphabetic keysym as a lower and upper case pair, so a lent 'É' would type 'é'
  // without Shift; filling both levels prevents that.
  if (syms.size() > 1) syms[1] = sym;
  XChangeKeyboardMapping(display_, code, static_cast<int>(syms.size()), syms.data(), 1);
}

void KeyLender::sync() {
  // Once XSync returns, the server has handled the remaps and their MappingNotify events are
  // queued, ready to refresh Xlib's cached map.
  XSync(display_, False);
  XEvent ev;
  while (XCheckTypedEvent(display_, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
}

void KeyLender::lend(std::span<const unsigned long> syms, std::span<const KeyCode> pinned) {
  if (syms.empty()) return;
  std::vector<SpareKey*> chosen;
  for (auto& key : spare_) {
    if (chosen.size() == syms.size()) break;
    if (std::ranges::find(pinned, key.code) == pinned.end()) chosen.push_back(&key);
  }
  Clock::time_point ready{};
  // The latest free_at decides the wait: a program slow to translate an earlier press would
  // otherwise read the new symbol.
  for (const SpareKey* key : chosen) ready = std::max(ready, key->free_at);
  if (ready > Clock::now()) std::this_thread::sleep_until(ready);
  // With fewer unpinned spares than syms, the trailing syms stay unlent; key_for therefore asks
  // lent_to again.
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    chosen[i]->sym = syms[i];
    set_mapping(chosen[i]->code, syms[i]);
  }
  sync();
}

std::optional<Key> KeyLender::key_for(unsigned long sym, std::span<const KeyCode> pinned) {
  if (auto key = mapped(sym)) return key;
  if (auto code = lent_to(sym)) return Key{*code, false};
  if (spare_.size() <= pinned.size()) return std::nullopt;
  const unsigned long one[] = {sym};
  lend(one, pinned);
  if (auto code = lent_to(sym)) return Key{*code, false};
  return std::nullopt;
}

void KeyLender::used(std::span<const KeyCode> codes) {
  const auto free_at = Clock::now() + kReadGrace;
  std::vector<SpareKey> recent;
  // Moving used keys to the back makes lend, which picks from the front, overwrite the least
  // recently used ones first.
  std::erase_if(spare_, [&](const SpareKey& key) {
    if (std::ranges::find(codes, key.code) == codes.end()) return false;
    recent.push_back(key);
    recent.back().free_at = free_at;
    return true;
  });
  spare_.insert(spare_.end(), recent.begin(), recent.end());
}

bool KeyLender::any_lent() const {
  return std::ranges::any_of(spare_, [](const SpareKey& k) { return k.sym != NoSymbol; });
}

KeyLender::Clock::time_point KeyLender::give_back_at() const {
  Clock::time_point at{};
  for (const auto& key : spare_) at = std::max(at, key.free_at);
  return at;
}

void KeyLender::give_back() {
  for (auto& key : spare_) {
    if (key.sym == NoSymbol) continue;
    set_mapping(key.code, NoSymbol);
    key.sym = NoSymbol;
  }
  sync();
}

}  // namespace xdg::xtest
