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
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Pick = std::expected<std::optional<std::string>, std::string>;
constexpr const char* kTitle = "Attach a file to Ulmio";

// What a person sees of the chooser: whether its window has the focus, and the text of the entry
// that has it. GTK lives on the main loop's thread, which refreshes this between iterations; the
// person's thread waits on it instead of on the clock.
struct ChooserView {
  bool active = false;
  std::optional<std::string> entry;  // the focused entry's text, when an entry has the focus
};

class ChooserWatch {
 public:
  void refresh() {
    ChooserView now;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
      auto* window = GTK_WINDOW(l->data);
      const char* title = gtk_window_get_title(window);
      if (!title || std::string(title) != kTitle || !gtk_widget_get_visible(GTK_WIDGET(window)))
        continue;
      now.active = gtk_window_is_active(window);
      // An entry takes keys only once it is on screen: the location entry is given the focus
      // before it is mapped, and keys sent to it meanwhile are lost.
      if (GtkWidget* focus = gtk_window_get_focus(window);
          focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus))
        now.entry = gtk_entry_get_text(GTK_ENTRY(focus));
    }
    g_list_free(toplevels);
    std::lock_guard lock(mutex_);
    view_ = std::move(now);
    changed_.notify_all();
  }

  // Waits until the chooser shows what `wanted` accepts; false after two minutes.
  bool wait_for(const std::function<bool(const ChooserView&)>& wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return wanted(view_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  ChooserView view_;
};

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
Pick pick_with_user(std::function<void(ChooserWatch&)> user) {
  testing_support::FakeApp app{testing_support::main_loop_app()};
  ChooserWatch watch;
  auto task = std::async(std::launch::async, [&] { return ulmio::tools::pick_chat_file(app); });
  std::thread person([&] { user(watch); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (task.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    app.run_posted();
    desktop::pump_events(false);
    watch.refresh();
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
  const auto result = pick_with_user([&](ChooserWatch& watch) {
    ASSERT_TRUE(focus_chooser());
    ASSERT_TRUE(watch.wait_for([](const ChooserView& v) { return v.active; }));
    auto keyboard = desktop::Keyboard::open();
    ASSERT_TRUE(keyboard);
    // "/" opens the location entry; the rest goes into it once it is there, and Enter only
    // once the entry holds the whole path.
    ASSERT_TRUE((*keyboard)->type_text("/"));
    ASSERT_TRUE(watch.wait_for([](const ChooserView& v) { return v.entry == "/"; }));
    ASSERT_TRUE((*keyboard)->type_text(file.string().substr(1)));
    ASSERT_TRUE(watch.wait_for([&](const ChooserView& v) { return v.entry == file.string(); }));
    ASSERT_TRUE((*keyboard)->type_text("\n"));
  });
  EXPECT_EQ(result, Pick(std::optional<std::string>(file.string())));
}

TEST(FileChooser, CancellingAnswersNothing) {
  ASSERT_TRUE(desktop::gui_available());
  const auto result = pick_with_user([](ChooserWatch& watch) {
    ASSERT_TRUE(focus_chooser());
    ASSERT_TRUE(watch.wait_for([](const ChooserView& v) { return v.active; }));
    press_escape();
  });
  EXPECT_EQ(result, Pick(std::optional<std::string>()));
}
