#include "desktop/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <semaphore>
#include <thread>

#include "base/utf8.h"

namespace desktop {

namespace {

// Time for clients to take in a changed key map before its keys are used or restored.
constexpr auto kRemapSettle = std::chrono::milliseconds(60);
// How long borrowed keys stay mapped after the last one was typed. A client reads the key map
// when it handles the event, which for a busy one (our own window, whose loop waits for the
// command to return) comes later.
constexpr auto kRestoreDelay = std::chrono::milliseconds(400);

// One keyboard at a time changes the key map: the next waits until the previous has given its
// borrowed keys back.
std::binary_semaphore& keymap_in_use() {
  static std::binary_semaphore semaphore{1};
  return semaphore;
}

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
  bool holds_keymap = false;
  std::unique_ptr<Display, DisplayCloser> display;
  int min_keycode = 0, max_keycode = 0, per_keycode = 0;
  std::map<unsigned long, std::pair<KeyCode, int>> keys;  // keysym -> key code, shift level
  std::vector<KeyCode> spare;                             // key codes with no symbol at all
  std::map<unsigned long, KeyCode> remapped;              // borrowed spare keys in use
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
        spare.push_back(code);
        continue;
      }
      for (int level = 0; level < std::min(per_keycode, 2); ++level) {
        if (syms[level] != NoSymbol) keys.try_emplace(syms[level], code, level);
      }
    }
    XFree(map);
    shift = XKeysymToKeycode(d, XK_Shift_L);
  }

  bool click(KeyCode code, bool with_shift) {
    Display* d = display.get();
    bool ok = true;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, False, CurrentTime) != 0;
    XFlush(d);
    return ok;
  }

  void set_mapping(KeyCode code, KeySym sym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(std::max(per_keycode, 1)), NoSymbol);
    syms[0] = sym;
    if (syms.size() > 1) syms[1] = sym;
    XChangeKeyboardMapping(display.get(), code, static_cast<int>(syms.size()), syms.data(), 1);
  }

  void settle() {
    XSync(display.get(), False);
    std::this_thread::sleep_for(kRemapSettle);
  }

  // Gives the borrowed keys their empty mapping back, once clients had time to read them.
  void restore_remapped() {
    if (remapped.empty()) return;
    settle();
    for (const auto& [sym, code] : remapped) {
      set_mapping(code, NoSymbol);
      spare.push_back(code);
    }
    remapped.clear();
    XSync(display.get(), False);
  }

  ~Impl() {
    display.reset();
    if (holds_keymap) keymap_in_use().release();
  }

  // Maps every symbol of `syms` to a spare key at once, so one pause covers them all.
  void borrow_keys(const std::vector<unsigned long>& syms) {
    if (syms.empty()) return;
    for (auto sym : syms) {
      const KeyCode code = spare.back();
      spare.pop_back();
      set_mapping(code, sym);
      remapped.emplace(sym, code);
    }
    settle();
  }
};

Keyboard::Keyboard(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Keyboard::~Keyboard() {
  if (!impl_ || impl_->remapped.empty()) return;
  // Give the borrowed keys back a little later, without holding up the caller.
  std::thread([impl = std::move(impl_)] {
    std::this_thread::sleep_for(kRestoreDelay);
    impl->restore_remapped();
  }).detach();
}

std::expected<std::unique_ptr<Keyboard>, std::string> Keyboard::open() {
  auto impl = std::make_unique<Impl>();
  keymap_in_use().acquire();
  impl->holds_keymap = true;
  impl->display.reset(XOpenDisplay(nullptr));
  if (!impl->display) return std::unexpected(std::string("cannot open the X display"));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(impl->display.get(), &event_base, &error_base, &major, &minor)) {
    return std::unexpected(std::string("the X server has no XTest extension"));
  }
  impl->read_map();
  return std::make_unique<Keyboard>(Key{}, std::move(impl));
}

std::expected<void, std::string> Keyboard::type_text(std::string_view utf8) {
  const auto strokes = key_strokes(utf8);
  std::size_t next = 0;
  while (next < strokes.size()) {
    // The longest run of strokes whose missing symbols fit the spare keys.
    std::vector<unsigned long> missing;
    std::size_t end = next;
    for (; end < strokes.size(); ++end) {
      const auto sym = strokes[end].keysym;
      if (impl_->keys.contains(sym) ||
          std::find(missing.begin(), missing.end(), sym) != missing.end()) {
        continue;
      }
      if (missing.size() == impl_->spare.size()) break;
      missing.push_back(sym);
    }
    if (end == next) return std::unexpected(std::string("no free key code to type a character with"));
    impl_->borrow_keys(missing);
    for (; next < end; ++next) {
      const auto sym = strokes[next].keysym;
      KeyCode code = 0;
      bool with_shift = false;
      if (auto it = impl_->keys.find(sym); it != impl_->keys.end()) {
        code = it->second.first;
        with_shift = it->second.second == 1;
      } else {
        code = impl_->remapped.at(sym);
      }
      if (!impl_->click(code, with_shift)) {
        return std::unexpected(std::string("the X server refused a key event"));
      }
    }
    // The keys of the last run are given back when the keyboard closes.
    if (next < strokes.size()) impl_->restore_remapped();
  }
  XSync(impl_->display.get(), False);
  return {};
}

}  // namespace desktop
