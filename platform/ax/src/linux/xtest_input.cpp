#include "xtest_input.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "ax/x_keys.h"
#include "xdg/xtest_keys.h"

namespace ulmio::ax::x11 {
namespace {

// X has no wheel deltas: each line is one click of a wheel button. A huge delta would take
// forever, so one event scrolls at most this many lines per axis.
constexpr std::int64_t max_wheel_clicks = 1000;

int clamp_coordinate(double v) {
  if (!std::isfinite(v)) return 0;
  return int(std::lround(std::fmax(std::fmin(v, 1e6), -1e6)));
}

class XTestSource final : public EventSource {
 public:
  XTestSource(XDisplay& display, Display* d) : display_(display), d_(d), keys_(d) {}

  ~XTestSource() override {
    if (!keys_.any_lent() || !display_.get()) return;
    // Let the target read the lent keys before they are taken back.
    XSync(d_, False);
    std::this_thread::sleep_until(keys_.give_back_at());
    keys_.give_back();
  }

  bool can_create(const InputEvent& event) override {
    if (!display_.get()) return false;  // the X server went away
    auto* key = std::get_if<KeyEvent>(&event);
    if (!key) return true;
    if (!key->text.empty()) {
      auto scalar = scalar_of_utf16(key->text);
      if (!scalar) return false;
      auto sym = keysym_for_scalar(*scalar);
      return sym && can_type(*sym);
    }
    auto sym = keysym_for_key_code(key->key_code);
    return sym && can_type(*sym);
  }

  void post(const InputEvent& event) override {
    std::visit([this](const auto& e) { post_one(e); }, event);
    XFlush(d_);
  }

 private:
  // In the keyboard map, lent already, or a spare key to lend.
  bool can_type(unsigned long sym) const {
    return keys_.mapped(sym) || keys_.lent_to(sym) || keys_.spare_count() > 0;
  }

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
    auto key = keys_.key_for(*sym);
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
    if (keys_.lent_to(*sym)) {
      // The event has reached the target once the server answers: the grace starts then.
      keys_.sync();
      const KeyCode used[] = {key->code};
      keys_.used(used);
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

  XDisplay& display_;
  Display* d_;
  xdg::xtest::KeyLender keys_;  // the keyboard map, and spare keys lent for this source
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
