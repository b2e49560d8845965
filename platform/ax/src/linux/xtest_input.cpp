#include "xtest_input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

#include "ax/x_keys.h"

namespace ulmio::ax::x11 {
namespace {

// X has no wheel deltas: each line is one click of a wheel button. A huge delta would take
// forever, so one event scrolls at most this many lines per axis.
constexpr std::int64_t max_wheel_clicks = 1000;

// How long a borrowed key keeps its symbol after its last event reached the target. A client
// looks a key up in the key map as it stands when it handles the event, which for a busy one
// comes later; remapping the key before then would change what it reads.
constexpr auto read_grace = std::chrono::milliseconds(400);

int clamp_coordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return int(std::lround(std::fmax(std::fmin(v, 1e6), -1e6)));
}

class XTestSource final : public EventSource {
 public:
  XTestSource(XDisplay& display, Display* d) : display_(display), d_(d) {
    XDisplayKeycodes(d_, &min_keycode_, &max_keycode_);
  }

  ~XTestSource() override {
    if (borrowed_.empty() || !display_.get()) return;
    // Let the target read the borrowed keys before they are taken back.
    XSync(d_, False);
    auto at = std::chrono::steady_clock::time_point{};
    for (const auto& b : borrowed_) at = std::max(at, b.free_at);
    std::this_thread::sleep_until(at);
    for (const auto& b : borrowed_) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d_, b.keycode, 2, none, 1);
    }
    XSync(d_, False);
  }

  bool can_create(const InputEvent& event) override {
    if (!display_.get()) return false;  // the X server went away
    auto* key = std::get_if<KeyEvent>(&event);
    if (!key) return true;
    if (!key->text.empty()) {
      auto scalar = scalar_of_utf16(key->text);
      if (!scalar) return false;
      auto sym = keysym_for_scalar(*scalar);
      return sym && key_for(*sym).has_value();
    }
    auto sym = keysym_for_key_code(key->key_code);
    return sym && key_for(*sym).has_value();
  }

  void post(const InputEvent& event) override {
    std::visit([this](const auto& e) { post_one(e); }, event);
    XFlush(d_);
  }

 private:
  struct Key {
    KeyCode code;
    bool shifted;
  };
  struct Borrowed {
    unsigned long keysym;
    KeyCode keycode;
    std::chrono::steady_clock::time_point free_at{};  // when the target has read its last event
  };

  void motion(Point at) {
    XTestFakeMotionEvent(d_, -1, clamp_coordinate(at.x), clamp_coordinate(at.y), CurrentTime);
  }

  void post_one(const MouseMoved& e) { motion(e.at); }

  // Workaround: GTK 3 drops a button press that arrives in the same instant as the release
  // before it, so the second click of a double click would be lost. Can go when the toolkits
  // the helper drives accept back-to-back clicks.
  void pause_between_clicks() {
    XSync(d_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }

  void post_one(const MouseButtonEvent& e) {
    unsigned button = e.button == MouseButton::left ? 1 : 3;
    motion(e.at);
    // X applications count clicks themselves: the second click of a double click needs a
    // complete first click just before it.
    if (e.down && e.click_state >= 2) {
      XTestFakeButtonEvent(d_, button, True, CurrentTime);
      XTestFakeButtonEvent(d_, button, False, CurrentTime);
      pause_between_clicks();
    }
    XTestFakeButtonEvent(d_, button, e.down ? True : False, CurrentTime);
  }

  void post_one(const ScrollWheel& e) {
    motion(e.at);
    auto clicks = [this](std::int64_t delta, unsigned positive_button, unsigned negative_button) {
      unsigned button = delta > 0 ? positive_button : negative_button;
      std::int64_t n = std::min<std::int64_t>(std::llabs(delta), max_wheel_clicks);
      for (std::int64_t i = 0; i < n; ++i) {
        XTestFakeButtonEvent(d_, button, True, CurrentTime);
        XTestFakeButtonEvent(d_, button, False, CurrentTime);
      }
    };
    clicks(e.delta_y, 4, 5);  // positive lines scroll up
    clicks(e.delta_x, 6, 7);  // positive lines scroll left
  }

  void post_one(const KeyEvent& e) {
    std::optional<unsigned long> sym;
    if (!e.text.empty()) {
      if (auto scalar = scalar_of_utf16(e.text)) sym = keysym_for_scalar(*scalar);
    } else {
      sym = keysym_for_key_code(e.key_code);
    }
    if (!sym) return;
    auto key = key_for(*sym);
    if (!key) return;
    std::vector<KeyCode> modifiers = modifier_keys(e.flags);
    if (key->shifted) {
      KeyCode shift = XKeysymToKeycode(d_, XK_Shift_L);
      if (shift && std::find(modifiers.begin(), modifiers.end(), shift) == modifiers.end())
        modifiers.push_back(shift);
    }
    if (e.down) {
      for (KeyCode m : modifiers) XTestFakeKeyEvent(d_, m, True, CurrentTime);
      XTestFakeKeyEvent(d_, key->code, True, CurrentTime);
    } else {
      XTestFakeKeyEvent(d_, key->code, False, CurrentTime);
      for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(d_, *it, False, CurrentTime);
    }
    for (auto& b : borrowed_) {
      if (b.keycode != key->code) continue;
      // The event has reached the target once the server answers: the grace starts then.
      XSync(d_, False);
      b.free_at = std::chrono::steady_clock::now() + read_grace;
    }
  }

  // X has no modifier flags on key events: the modifier keys are held around the key.
  std::vector<KeyCode> modifier_keys(std::uint64_t flags) {
    std::vector<KeyCode> out;
    auto add = [&](KeySym s) {
      KeyCode c = XKeysymToKeycode(d_, s);
      if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    if (flags & (event_flag::command | event_flag::control)) add(XK_Control_L);
    if (flags & (event_flag::shift | event_flag::alpha_shift)) add(XK_Shift_L);
    if (flags & event_flag::alternate) add(XK_Alt_L);
    return out;  // the function key has no X counterpart
  }

  std::optional<Key> key_for(unsigned long sym) {
    for (const auto& b : borrowed_)
      if (b.keysym == sym) return Key{b.keycode, false};
    KeyCode code = XKeysymToKeycode(d_, sym);
    if (code) {
      if (XkbKeycodeToKeysym(d_, code, 0, 0) == sym) return Key{code, false};
      if (XkbKeycodeToKeysym(d_, code, 0, 1) == sym) return Key{code, true};
    }
    return borrow_key(sym);
  }

  // Maps the keysym onto a key code that has no symbols, until this source ends.
  std::optional<Key> borrow_key(unsigned long sym) {
    int per_code = 0;
    int count = max_keycode_ - min_keycode_ + 1;
    KeySym* map = XGetKeyboardMapping(d_, KeyCode(min_keycode_), count, &per_code);
    if (!map) return std::nullopt;
    std::optional<KeyCode> spare;
    for (int i = count - 1; i >= 0 && !spare; --i) {
      KeyCode code = KeyCode(min_keycode_ + i);
      bool empty = true;
      for (int j = 0; j < per_code; ++j) empty = empty && map[i * per_code + j] == NoSymbol;
      bool in_use = false;
      for (const auto& b : borrowed_) in_use = in_use || b.keycode == code;
      if (empty && !in_use) spare = code;
    }
    XFree(map);
    if (!spare) {
      // Every spare key is taken: reuse the oldest borrowed one, once the target has read it.
      if (borrowed_.empty()) return std::nullopt;
      std::this_thread::sleep_until(borrowed_.front().free_at);
      spare = borrowed_.front().keycode;
      borrowed_.erase(borrowed_.begin());
    }
    KeySym syms[2] = {KeySym(sym), KeySym(sym)};
    XChangeKeyboardMapping(d_, *spare, 2, syms, 1);
    // The change is in every client's queue before the key events that need it; our own key
    // lookups take it in too.
    XSync(d_, False);
    XEvent ev;
    while (XCheckTypedEvent(d_, MappingNotify, &ev)) XRefreshKeyboardMapping(&ev.xmapping);
    borrowed_.push_back(Borrowed{sym, *spare});
    return Key{*spare, false};
  }

  XDisplay& display_;
  Display* d_;
  int min_keycode_ = 8;
  int max_keycode_ = 255;
  std::vector<Borrowed> borrowed_;  // oldest first
};

}  // namespace

std::unique_ptr<EventSource> XTestInput::create_source() {
  Display* d = display_.get();
  if (!d) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) return nullptr;
  return std::make_unique<XTestSource>(display_, d);
}

}  // namespace ulmio::ax::x11
