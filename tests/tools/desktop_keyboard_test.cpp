/*
 * Types text through the keyboard code into an X window owned by the test, then compares the bytes
 * that arrived with the bytes sent. The recorder's constructor creates, maps and focuses the
 * window before it starts a reading thread, so a test has to build the recorder before it types.
 * That thread decodes key presses into text kept under a mutex, and the test thread blocks until
 * enough bytes have come in. The first test needs no window and checks only how text turns into
 * keysyms and character counts.
 */
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "desktop/keyboard.h"
#include "main_loop_app.h"
#include "tools/commands.h"
#include "xvfb_main.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A focused X window of our own that writes down the text of every key press it receives,
// looking each key up in the key map as it stands when the event arrives.
class KeyRecorder {
 public:
  // A paused recorder handles nothing until resume(), like a window whose loop is busy.
  explicit KeyRecorder(bool paused = false) : paused_(paused) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10, 300, 100, 0, 0,
                                  WhitePixel(display_, screen));
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent ev;
    // The X server refuses the focus to a window that is not viewable, so wait for the MapNotify
    // that StructureNotifyMask selects before asking for it.
    do XNextEvent(display_, &ev);
    while (ev.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    // Started last, so that from here until the destructor's join only the reading thread uses the
    // display connection.
    thread_ = std::thread([this] { loop(); });
  }
  ~KeyRecorder() {
    stop_ = true;
    // The join comes before the close because the loop still reads from the connection until it
    // sees stop_.
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void resume() { paused_ = false; }

  // The text received once `bytes` bytes have arrived. The bound only turns a lost key into a
  // failure instead of a hang.
  std::string wait_for(std::size_t bytes) {
    // Counts UTF-8 bytes, not characters. On a timeout it returns whatever has arrived, so the
    // caller's comparison shows which text is missing.
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::minutes(2), [&] { return text_.size() >= bytes; });
    return text_;
  }

 private:
  void loop() {
    pollfd pfd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      if (paused_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // XPending comes before the poll because Xlib may already hold events in its own queue,
      // which a poll on the socket would not report. The 20 ms limit lets the loop notice stop_
      // and paused_.
      if (XPending(display_) == 0) {
        ::poll(&pfd, 1, 20);
        continue;
      }
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == MappingNotify) {
        // Xlib caches the key map. Without this refresh, a key rebound to another character would
        // still be read as the old one.
        XRefreshKeyboardMapping(&ev.xmapping);
      } else if (ev.type == KeyPress) {
        // Shift arrives as a key press of its own and would otherwise add "<?>" to the text.
        if (IsModifierKey(XLookupKeysym(&ev.xkey, 0))) continue;
        KeySym sym = XLookupKeysym(&ev.xkey, (ev.xkey.state & ShiftMask) ? 1 : 0);
        // A key with nothing in its shifted column falls back to the unshifted one.
        if (sym == NoSymbol) sym = XLookupKeysym(&ev.xkey, 0);
        std::lock_guard lock(mutex_);
        // Notifying before the text changes is harmless: the lock is held to the end of this pass,
        // so the waiter checks only afterwards.
        arrived_.notify_all();
        if (sym == XK_Return) {
          text_ += '\n';
        } else if (sym == XK_Tab) {
          text_ += '\t';
        } else if (sym >= 0x20 && sym < 0x100) {
          // Keysyms in this range equal the Latin-1 code point: 0xE9 is é and adds two bytes.
          base::utf8::append(text_, static_cast<char32_t>(sym));
        } else if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
          // Other characters are the code point plus 0x01000000, so 0x010020AC becomes 0x20AC, the
          // euro sign.
          base::utf8::append(text_, static_cast<char32_t>(sym - 0x01000000));
        } else {
          // An unexpected keysym leaves a visible mark, so the comparison fails instead of hiding
          // it.
          text_ += "<?>";
        }
      }
    }
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string text_;
};

}  // namespace

TEST(KeyStrokes, CharactersToKeysyms) {
  using desktop::KeyStroke;
  // A lone "\n" and the pair "\r\n" each give one Return, and the control character 0x01 gives no
  // stroke.
  EXPECT_EQ(desktop::key_strokes("aZ \xC3\xA9\n\r\n\t\x01\xE2\x82\xAC\xF0\x9F\x91\x8B"),
            (std::vector<KeyStroke>{{'a'},
                                    {'Z'},
                                    {' '},
                                    {0xE9},
                                    {XK_Return},
                                    {XK_Return},
                                    {XK_Tab},
                                    {0x010020AC},
                                    {0x0101F44B}}));
  EXPECT_EQ(desktop::count_chars("a\xC3\xA9\xF0\x9F\x91\x8B"), 3u);
  // Bytes that are not valid UTF-8 count as one character each.
  EXPECT_EQ(desktop::count_chars("\xFF\xFE"), 2u);
}

TEST(Keyboard, TypesAsciiAccentsAndEmojiIntoTheFocusedWindow) {
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  auto keyboard = desktop::Keyboard::open();
  ASSERT_TRUE(keyboard) << keyboard.error();
  const std::string text =
      "Hello, World! 123 ~`{}|\n"
      "caf\xC3\xA9 cr\xC3\xA8me \xC3\x9C\xC3\xB1\xC3\xAF \xC5\x82\xC3\xB3"
      "d\xC5\xBA \xE2\x82\xAC "
      "\xF0\x9F\x91\x8B\tend";
  ASSERT_TRUE((*keyboard)->type_text(text));
  EXPECT_EQ(recorder.wait_for(text.size()), text);
}

// X keycodes run from 8 to 255, so 300 different characters cannot each have a key of their own
// and some key must serve twice.
TEST(Keyboard, ManyDistinctUnmappedCharactersReuseSpareKeys) {
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  auto keyboard = desktop::Keyboard::open();
  ASSERT_TRUE(keyboard) << keyboard.error();
  std::string text;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 300; ++cp)
    base::utf8::append(text, cp);  // CJK ideographs
  ASSERT_TRUE((*keyboard)->type_text(text));
  EXPECT_EQ(recorder.wait_for(text.size()), text);
}

TEST(Keyboard, MixedTextNeedingMoreKeysThanAreSpareArrivesExactly) {
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  auto keyboard = desktop::Keyboard::open();
  ASSERT_TRUE(keyboard) << keyboard.error();
  // Latin, accents and emoji between ideographs, each of which needs a lent key; the same
  // characters come back later, when their first key may have been lent again.
  std::string text;
  for (char32_t cp = 0x5000; cp < 0x5000 + 260; ++cp) {
    base::utf8::append(text, cp);
    if (cp % 13 == 0) text += "caf\xC3\xA9 \xF0\x9F\x8E\x89 na\xC3\xAFve ";
    // The first hit is at offset 23 and repeats offset 3, so the repeated ideograph has already
    // been typed.
    if (cp % 29 == 0) base::utf8::append(text, cp - 20);
  }
  ASSERT_TRUE((*keyboard)->type_text(text));
  EXPECT_EQ(recorder.wait_for(text.size()), text);
}

TEST(TypeTextCommand, AnswersTheNumberOfCharactersTyped) {
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.ok());
  testing_support::FakeApp app{testing_support::main_loop_app()};
  EXPECT_EQ(ulmio::tools::type_text(app, "\xC3\xA9t\xC3\xA9"), std::string("Typed 3 characters"));
  // Three characters, but five bytes, since each é takes two.
  EXPECT_EQ(recorder.wait_for(5), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ulmio::tools::type_text(app, ""), std::string("Typed 0 characters"));
}

// The command returns before the recorder has read any key, so the borrowed keys must keep their
// meaning after typing ends.
TEST(Keyboard, AWindowBusyWhileTypingStillReadsTheBorrowedKeys) {
  KeyRecorder recorder(true);
  ASSERT_TRUE(recorder.ok());
  testing_support::FakeApp app{testing_support::main_loop_app()};
  const std::string text = "na\xC3\xAFve \xF0\x9F\x8E\x89";
  EXPECT_EQ(ulmio::tools::type_text(app, text), std::string("Typed 7 characters"));
  recorder.resume();  // as our own window's loop would, once the command has returned
  EXPECT_EQ(recorder.wait_for(text.size()), text);
}
