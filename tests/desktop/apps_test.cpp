/*
 * Runs the opening and quitting of applications against real processes, with this same executable
 * playing the applications. SetUpTestSuite links the executable under four names in a private
 * folder put at the front of PATH; started by one of those links, fixture_main turns the process
 * into a small X client or a windowless program. That process reports back through mark files
 * holding its pid, which wait_for_mark polls for in the test. The mark folder and the environment
 * are shared by the whole suite, so SetUp empties the folder before a test starts.
 */
#include <gtest/gtest.h>

#include "../lib/fixtures/fake_app.h"
#include "../lib/fixtures/temp_tree.h"
#include "desktop/apps.h"
#include "fixtures/xvfb_main.h"
#include "lib/commands.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// --- the test application: this executable started under one of these names ------------------

void mark(const std::string& what) {
  // Without the variable nothing is written. The file holds just the pid, so a reader learns both
  // that the step was reached and which process reached it.
  if (const char* dir = std::getenv("ULMIO_TEST_APP_DIR")) {
    std::ofstream(fs::path(dir) / what) << ::getpid();
  }
}

// The return value becomes the exit status: 0 after an accepted close request, 3 when no display
// opens. The other modes stay until a signal ends them.
int run_test_app(const std::string& mode) {
  // stubborn: ignores every request; asking: keeps its window open (as when it asks whether to
  // save) but would die of SIGTERM.
  if (mode == "ulmio-stubborn-app") ::signal(SIGTERM, SIG_IGN);
  // Branches off before the display is opened, so this mode has a process but no window to ask.
  // pause() returns after a handled signal, hence the loop.
  if (mode == "ulmio-headless-app") {
    mark("started-" + mode);
    while (true) ::pause();
  }
  Display* d = XOpenDisplay(nullptr);
  // No mark is written on this path, so the test sees a missing "started-" file after its wait.
  if (!d) return 3;
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 200, 100, 0, 0,
                                       WhitePixel(d, screen));
  // XClassHint wants writable char pointers, so the names live in local strings. The class equals
  // StartupWMClass in the desktop entry written by SetUpTestSuite, which ties this window to that
  // entry.
  std::string res_name = "ulmio-test-app", res_class = "UlmioTestApp";
  XClassHint hint{res_name.data(), res_class.data()};
  XSetClassHint(d, w, &hint);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits. A pid_t
  // here would make it read past the variable.
  const long pid = ::getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // Announces that the window takes close requests as messages. Without it a window manager has no
  // polite way to close the window and may cut the connection instead.
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &delete_window, 1);
  XMapWindow(d, w);
  // Waits until the server has handled the requests above, so a test that sees the mark can count
  // on the window being there.
  XSync(d, False);
  mark("started-" + mode);
  while (true) {
    XEvent ev;
    XNextEvent(d, &ev);
    // The first data item of a protocol message names the protocol. Other events are read and
    // dropped.
    if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == delete_window) {
      if (mode == "ulmio-stubborn-app" || mode == "ulmio-asking-app") continue;
      // Written before the connection closes, so the mark is already there when the window
      // vanishes.
      mark("closed-" + mode);
      XCloseDisplay(d);
      return 0;
    }
  }
}

}  // namespace

// argv[0] carries the name of the link used to start the process, so its last part picks the role.
// For other names the result is -1, a value run_test_app does not return.
int fixture_main(int, char** argv) {
  const std::string name = fs::path(argv[0]).filename();
  if (name == "ulmio-test-app" || name == "ulmio-stubborn-app" || name == "ulmio-headless-app" ||
      name == "ulmio-asking-app") {
    return run_test_app(name);
  }
  return -1;
}

namespace {

// openbox on the test display, for the road a user's desktop takes: the window manager lists
// the clients and closes them itself.
class WindowManager {
 public:
  WindowManager() {
    // A failed fork leaves -1 in pid_, which the destructor skips.
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // Its themes and settings live in the system's data folders, which the tests hide.
      ::unsetenv("XDG_DATA_DIRS");
      ::unsetenv("XDG_DATA_HOME");
      ::execlp("openbox", "openbox", "--sm-disable", nullptr);
      ::_exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // The constructor returns after at most about 10 s whether or not the manager came up; the
    // test asks running() before it goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running_ && std::chrono::steady_clock::now() < deadline) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                             &format, &count, &after, &data) == Success && data) {
        // A window manager sets this root property to the id of its own check window once it has
        // taken over. An absent property, or one of another type, brings no item, so the loop
        // tries again after 50 ms.
        running_ = count == 1;
        XFree(data);
      }
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
  }
  ~WindowManager() {
    // Waiting for the exit keeps the manager from lingering into a following test.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

class Apps : public ::testing::Test {
 protected:
  static inline std::unique_ptr<testing_support::TempTree> tree;
  static inline fs::path marks;

  // Desktop entries and programs of our own only, set before GIO first reads them.
  static void SetUpTestSuite() {
    tree = std::make_unique<testing_support::TempTree>("apps");
    marks = tree->dir("marks");
    const auto bin = tree->dir("bin");
    // The link in /proc resolves to the absolute path of this binary, so the new links work from
    // their own folder.
    const auto self = fs::read_symlink("/proc/self/exe");
    for (const char* name :
         {"ulmio-test-app", "ulmio-stubborn-app", "ulmio-headless-app", "ulmio-asking-app"}) {
      // The four names must match those fixture_main knows; an unknown one would get -1 there.
      fs::create_symlink(self, bin / name);
    }
    // Just one of the four programs gets an entry. The other three can be found by program name
    // alone, which gives the tests both ways of naming an application.
    tree->file("data/applications/org.ulmio.TestApp.desktop",
               "[Desktop Entry]\nType=Application\nName=Ulmio Test App\nExec=" +
                   (bin / "ulmio-test-app").string() + "\nStartupWMClass=UlmioTestApp\n");
    ::setenv("XDG_DATA_HOME", (tree->root() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", tree->dir("empty").c_str(), 1);
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("ULMIO_TEST_APP_DIR", marks.c_str(), 1);
  }
  static void TearDownTestSuite() { tree.reset(); }

  void SetUp() override {
    // A leftover mark would hand wait_for_mark the pid of an earlier test's process.
    for (const auto& e : fs::directory_iterator(marks)) fs::remove(e.path());
  }

  // The pid written by the test application under `mark_name`, once it appears.
  static std::optional<int> wait_for_mark(const std::string& mark_name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(marks / mark_name);
      int pid = 0;
      // Reading fails both when the file is missing and when it exists but is still empty, so a
      // half-made mark is simply polled again.
      if (in >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // The state letter follows the last ')', since the program name inside the parentheses may
  // itself contain one: in "12 (a) b) S 1" rfind lands after b, and two characters on is S. A
  // zombie, state Z, counts as not running, and so does a pid without a stat file.
  static bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
  }

  testing_support::FakeApp app;
};

TEST_F(Apps, LaunchesByEntryNameAndQuitsThroughTheWindow) {
  EXPECT_EQ(ulmio::lib::open_app(app, "Ulmio Test App"), std::string("Launched Ulmio Test App"));
  const auto pid = wait_for_mark("started-ulmio-test-app");
  ASSERT_TRUE(pid);
  EXPECT_EQ(ulmio::lib::close_app(app, "Ulmio Test App"), std::string("Closed Ulmio Test App"));
  // Closed politely: it saw the window's close request.
  EXPECT_EQ(wait_for_mark("closed-ulmio-test-app"), pid);
  EXPECT_FALSE(running(*pid));
}

// Same steps as the test before, but with a manager between the request and the window. The equal
// pids show that the application itself got the close message.
TEST_F(Apps, UnderAWindowManagerItsCloseRequestEndsTheApplication) {
  WindowManager wm;
  ASSERT_TRUE(wm.running());
  EXPECT_EQ(ulmio::lib::open_app(app, "Ulmio Test App"), std::string("Launched Ulmio Test App"));
  const auto pid = wait_for_mark("started-ulmio-test-app");
  ASSERT_TRUE(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // managed and listed by now
  EXPECT_EQ(ulmio::lib::close_app(app, "Ulmio Test App"), std::string("Closed Ulmio Test App"));
  EXPECT_EQ(wait_for_mark("closed-ulmio-test-app"), pid);
}

// The name has no desktop entry, so it must be found through PATH, and with no window the default
// action of SIGTERM is what can end it.
TEST_F(Apps, LaunchesAProgramOnPathAndStopsItWithoutAWindow) {
  EXPECT_EQ(ulmio::lib::open_app(app, "ulmio-headless-app"),
            std::string("Launched ulmio-headless-app"));
  const auto pid = wait_for_mark("started-ulmio-headless-app");
  ASSERT_TRUE(pid);
  EXPECT_NE(::getsid(*pid), ::getsid(0));  // a session of its own
  EXPECT_EQ(ulmio::lib::close_app(app, "ulmio-headless-app"),
            std::string("Closed ulmio-headless-app"));
  EXPECT_FALSE(running(*pid));
}

TEST_F(Apps, AnApplicationThatKeepsItsWindowIsReportedAndNotKilled) {
  const std::string still_showing =
      "it still shows a window after being asked to quit (it may be waiting for an answer, "
      "such as whether to save changes)";
  // The pair covers two mistakes: the stubborn program would survive a SIGTERM unnoticed, while
  // the asking one would die of it, so its survival shows that none was sent.
  for (const std::string name : {"ulmio-stubborn-app", "ulmio-asking-app"}) {
    ASSERT_TRUE(desktop::launch_app(name));
    const auto pid = wait_for_mark("started-" + name);
    ASSERT_TRUE(pid);
    EXPECT_EQ(desktop::quit_app(name, {200, 200}), std::unexpected(still_showing)) << name;
    EXPECT_TRUE(running(*pid)) << name;  // its unsaved work is not thrown away
    ::kill(*pid, SIGKILL);
  }
}

// Covers the case without a window, where the process is still there after SIGTERM. The signal
// stays pending while the process is stopped; the closing SIGKILL works on it all the same.
TEST_F(Apps, AProcessThatIgnoresSigtermIsReported) {
  ASSERT_TRUE(desktop::launch_app("ulmio-headless-app"));
  const auto pid = wait_for_mark("started-ulmio-headless-app");
  ASSERT_TRUE(pid);
  ::kill(*pid, SIGSTOP);  // a stopped process cannot act on SIGTERM
  EXPECT_EQ(ulmio::lib::close_app(app, "ulmio-headless-app"),
            std::unexpected(std::string(
                "Failed to quit ulmio-headless-app: it is still running after being asked to quit")));
  ::kill(*pid, SIGKILL);
}

// Separates a name that matches nothing, which is an error for opening and closing alike, from a
// known application that has no process, for which closing succeeds.
TEST_F(Apps, UnknownAndStoppedApplications) {
  EXPECT_EQ(ulmio::lib::open_app(app, "No Such App 42"),
            std::unexpected(std::string(
                "Failed to launch app: no application named \"No Such App 42\" was found")));
  EXPECT_EQ(ulmio::lib::close_app(app, "No Such App 42"),
            std::unexpected(std::string(
                "Failed to quit No Such App 42: no application named \"No Such App 42\" was found")));
  // Installed but not running: nothing to do.
  EXPECT_EQ(ulmio::lib::close_app(app, "org.ulmio.TestApp"), std::string("Closed org.ulmio.TestApp"));
}

}  // namespace
