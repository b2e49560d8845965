#include "desktop/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/utf8.h"
#include "base/x11_ptr.h"
#include "xdg/xtest_keys.h"

namespace desktop {

std::vector<KeyStroke> key_strokes(std::string_view utf8) {
  std::vector<KeyStroke> out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = base::utf8::next(utf8, pos);
    if (c == U'\r' && pos < utf8.size() && utf8[pos] == '\n') continue;  // "\r\n" is one Return
    if (auto ks = xdg::xtest::keysym_for_char(c)) out.push_back(KeyStroke{*ks});
  }
  return out;
}

std::size_t count_chars(std::string_view utf8) { return base::utf8::count(utf8); }

struct Keyboard::Impl {
  explicit Impl(xlib::DisplayPtr connection)
      : display(std::move(connection)),
        keys(display.get()),
        shift(XKeysymToKeycode(display.get(), XK_Shift_L)) {}

  bool any_lent() const { return keys.any_lent(); }
  auto give_back_at() const { return keys.give_back_at(); }
  void give_back() { keys.give_back(); }

  bool click(KeyCode code, bool with_shift) {
    Display* d = display.get();
    bool ok = true;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, True, CurrentTime) != 0;
    ok &= XTestFakeKeyEvent(d, code, False, CurrentTime) != 0;
    if (with_shift && shift) ok &= XTestFakeKeyEvent(d, shift, False, CurrentTime) != 0;
    return ok;
  }

  xlib::DisplayPtr display;
  xdg::xtest::KeyLender keys;  // borrows `display`
  KeyCode shift = 0;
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
  auto refuse = [&](const char* why) {
    keymap_loans().put_back(nullptr);
    return std::unexpected(std::string(why));
  };
  auto display = xlib::open_display();
  if (!display) return refuse("cannot open the X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
    return refuse("the X server has no XTest extension");
  }
  impl = std::make_unique<Impl>(std::move(display));
  return std::make_unique<Keyboard>(Key{}, std::move(impl));
}

std::expected<void, std::string> Keyboard::type_text(std::string_view utf8) {
  const auto strokes = key_strokes(utf8);
  Impl& k = *impl_;
  auto& keys = k.keys;
  std::size_t next = 0;
  while (next < strokes.size()) {
    // The longest run of strokes whose symbols fit the spare keys at once: those already lent
    // stay pinned for the run, the missing ones take other keys.
    std::vector<unsigned long> missing;
    std::vector<KeyCode> pinned;
    std::size_t end = next;
    for (; end < strokes.size(); ++end) {
      const auto sym = strokes[end].keysym;
      if (keys.mapped(sym) || std::ranges::find(missing, sym) != missing.end()) continue;
      if (const auto lent = keys.lent_to(sym)) {
        if (std::ranges::find(pinned, *lent) != pinned.end()) continue;
        if (missing.size() + pinned.size() == keys.spare_count()) break;
        pinned.push_back(*lent);
        continue;
      }
      if (missing.size() + pinned.size() == keys.spare_count()) break;
      missing.push_back(sym);
    }
    if (end == next)
      return std::unexpected(std::string("no free key code to type a character with"));
    keys.lend(missing, pinned);
    std::vector<KeyCode> run_codes;
    for (; next < end; ++next) {
      const auto sym = strokes[next].keysym;
      KeyCode code = 0;
      bool with_shift = false;
      if (auto key = keys.mapped(sym)) {
        code = key->code;
        with_shift = key->shifted;
      } else if (auto lent = keys.lent_to(sym)) {
        code = *lent;
        if (std::ranges::find(run_codes, code) == run_codes.end()) run_codes.push_back(code);
      } else {
        return std::unexpected(std::string("no free key code to type a character with"));
      }
      if (!k.click(code, with_shift)) {
        return std::unexpected(std::string("the X server refused a key event"));
      }
    }
    // The events have reached the target's queue: the grace for reading them starts now.
    keys.sync();
    keys.used(run_codes);
  }
  return {};
}

}  // namespace desktop
