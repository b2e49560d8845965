#include <gtest/gtest.h>

#include "desktop/file_chooser.h"
#include "desktop/keyboard.h"
#include "main_loop_app.h"
#include "temp_tree.h"
#include "tools/commands.h"
#include "xvfb_main.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using Pick = std::expected<std::optional<std::string>, std::string>;
constexpr const char* kTitle = "Attach a file to Ulmio";

// Waits for the chooser's window to be shown and gives it the keyboard focus.
bool focus_chooser() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  bool found = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    Window root_ret = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &kids, &n) && kids) {
      for (unsigned int i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attrs{};
        if (XFetchName(d, kids[i], &name) && name) {
          if (std::string(name) == kTitle && XGetWindowAttributes(d, kids[i], &attrs) &&
              attrs.map_state == IsViewable) {
            XSetInputFocus(d, kids[i], RevertToParent, CurrentTime);
            XSync(d, False);
            found = true;
          }
          XFree(name);
        }
      }
      XFree(kids);
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the dialog settle
  return found;
}

void press_escape() {
  Display* d = XOpenDisplay(nullptr);
  const KeyCode code = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

// Runs the command as a task, with this thread serving as the main loop, while `user` answers
// the dialog from a third thread.
Pick pick_with_user(std::function<void()> user) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  auto task = std::async(std::launch::async, [&] { return ulmio::tools::pick_chat_file(app); });
  std::thread person(std::move(user));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    app.run_posted();
    desktop::pump_events(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  person.join();
  // A chooser left open would keep the task waiting for ever: close it, and if even that does
  // not end the task, end the test program rather than hang the suite.
  for (int i = 0;
       i < 100 && task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
    if (i % 20 == 0) press_escape();
    app.run_posted();
    desktop::pump_events(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the chooser never answered";
    std::_Exit(1);
  }
  return task.get();
}

}  // namespace

TEST(FileChooser, TheTypedPathIsTheAnswer) {
  ASSERT_TRUE(desktop::gui_available());
  testing_support::TempTree tree("chooser");
  const auto file = tree.file("docs/notes for chat.txt", "hello");
  const auto result = pick_with_user([&] {
    ASSERT_TRUE(focus_chooser());
    auto keyboard = desktop::Keyboard::open();
    ASSERT_TRUE(keyboard);
    // "/" opens the location entry; the rest goes into it once it is there.
    ASSERT_TRUE((*keyboard)->type_text("/"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE((*keyboard)->type_text(file.string().substr(1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE((*keyboard)->type_text("\n"));
  });
  EXPECT_EQ(result, Pick(std::optional<std::string>(file.string())));
}

TEST(FileChooser, CancellingAnswersNothing) {
  ASSERT_TRUE(desktop::gui_available());
  const auto result = pick_with_user([] {
    ASSERT_TRUE(focus_chooser());
    press_escape();
  });
  EXPECT_EQ(result, Pick(std::optional<std::string>()));
}
