// Characters per second typed into an X client of our own, from the first key until the client
// has received the whole text: ASCII (keys of the map) and CJK (every character on a lent
// spare key). "before" is the lending this keyboard replaced: a run of characters on the spare
// keys, a fixed pause for clients, then every key given back and lent again for the next run.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "desktop/keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

// A focused window that writes down the text of each key press, looking it up in the key map as
// it stands when it handles the event.
class Recorder {
 public:
  Recorder() {
    display_ = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 200, 100, 0, 0,
                                  WhitePixel(display_, screen));
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent ev;
    do XNextEvent(display_, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { loop(); });
  }
  ~Recorder() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
  }
  // The text once `bytes` bytes have arrived, or what arrived in ten seconds.
  std::string wait_for(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return text_.size() >= bytes; });
    return text_;
  }

 private:
  void loop() {
    pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      if (XPending(display_) == 0) {
        ::poll(&pfd, 1, 20);
        continue;
      }
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
      } else if (ev.type == KeyPress) {
        if (IsModifierKey(XLookupKeysym(&ev.xkey, 0))) continue;
        KeySym sym = XLookupKeysym(&ev.xkey, (ev.xkey.state & ShiftMask) ? 1 : 0);
        if (sym == NoSymbol) sym = XLookupKeysym(&ev.xkey, 0);
        std::lock_guard lock(mutex_);
        if (sym >= 0x20 && sym < 0x100) {
          base::utf8::append(text_, static_cast<char32_t>(sym));
        } else if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
          base::utf8::append(text_, static_cast<char32_t>(sym - 0x01000000));
        } else {
          text_ += "?";
        }
        arrived_.notify_all();
      }
    }
  }
  Display* display_ = nullptr;
  Window window_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string text_;
};

// The replaced lending, kept here to measure against.
bool type_before(const std::string& utf8) {
  Display* d = XOpenDisplay(nullptr);
  int min_code = 0, max_code = 0, per = 0;
  XDisplayKeycodes(d, &min_code, &max_code);
  const int count = max_code - min_code + 1;
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), count, &per);
  std::map<unsigned long, std::pair<KeyCode, int>> keys;
  std::vector<KeyCode> spare;
  for (int i = 0; i < count; ++i) {
    bool empty = true;
    for (int l = 0; l < per; ++l) empty &= map[i * per + l] == NoSymbol;
    const auto code = static_cast<KeyCode>(min_code + i);
    if (empty) spare.push_back(code);
    for (int l = 0; l < std::min(per, 2); ++l)
      if (map[i * per + l] != NoSymbol) keys.try_emplace(map[i * per + l], code, l);
  }
  XFree(map);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  auto set = [&](KeyCode code, KeySym sym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(per), NoSymbol);
    syms[0] = sym;
    if (per > 1) syms[1] = sym;
    XChangeKeyboardMapping(d, code, per, syms.data(), 1);
  };
  auto settle = [&] {
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  std::vector<unsigned long> strokes;
  for (auto s : desktop::key_strokes(utf8)) strokes.push_back(s.keysym);
  std::map<unsigned long, KeyCode> remapped;
  std::size_t next = 0;
  while (next < strokes.size()) {
    std::vector<unsigned long> missing;
    std::size_t end = next;
    for (; end < strokes.size(); ++end) {
      if (keys.contains(strokes[end]) || std::ranges::find(missing, strokes[end]) != missing.end())
        continue;
      if (missing.size() == spare.size()) break;
      missing.push_back(strokes[end]);
    }
    for (auto sym : missing) {
      const KeyCode code = spare.back();
      spare.pop_back();
      set(code, sym);
      remapped.emplace(sym, code);
    }
    if (!missing.empty()) settle();
    for (; next < end; ++next) {
      KeyCode code;
      bool with_shift = false;
      if (auto it = keys.find(strokes[next]); it != keys.end()) {
        code = it->second.first;
        with_shift = it->second.second == 1;
      } else {
        code = remapped.at(strokes[next]);
      }
      if (with_shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      if (with_shift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      XFlush(d);
    }
    if (next < strokes.size() && !remapped.empty()) {
      settle();
      for (auto [sym, code] : remapped) {
        set(code, NoSymbol);
        spare.push_back(code);
      }
      remapped.clear();
      XSync(d, False);
    }
  }
  XSync(d, False);
  if (!remapped.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (auto [sym, code] : remapped) set(code, NoSymbol);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return true;
}

bool type_after(const std::string& utf8) {
  auto keyboard = desktop::Keyboard::open();
  return keyboard && (*keyboard)->type_text(utf8);
}

void measure(Recorder& recorder, const char* text_name, const std::string& text, const char* way,
             bool (*type)(const std::string&)) {
  recorder.clear();
  const auto start = Clock::now();
  // The clock stops when the text has arrived; giving keys back afterwards is not typing.
  bool typed = false;
  std::thread typing([&] { typed = type(text); });
  const std::string got = recorder.wait_for(text.size());
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  typing.join();
  const auto chars = desktop::count_chars(text);
  std::printf("%-6s %-6s %5zu chars  %7.3f s  %8.1f chars/s  %s\n", text_name, way, chars, secs,
              static_cast<double>(chars) / secs, typed && got == text ? "exact" : "GARBLED");
}

}  // namespace

int main() {
  Recorder recorder;
  std::string ascii;
  for (int i = 0; ascii.size() < 2000; ++i)
    ascii += "The quick brown fox jumps over the lazy dog, 0123456789! ";
  ascii.resize(2000);
  std::string cjk;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 300; ++cp) base::utf8::append(cjk, cp);
  // Each way's closing give-back must not overlap the next measurement.
  auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  measure(recorder, "ascii", ascii, "before", type_before);
  pause();
  measure(recorder, "ascii", ascii, "after", type_after);
  pause();
  measure(recorder, "cjk", cjk, "before", type_before);
  pause();
  measure(recorder, "cjk", cjk, "after", type_after);
  return 0;
}
