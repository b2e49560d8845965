/*
 * Launches, finds and quits real processes on an X display. This executable plays both sides: the
 * suite links program names to it, and fixture_main() sends a process started under such a name to
 * run_test_app(). The two sides talk through mark files that hold the writer's pid. A test
 * launches a program, waits for its "started-" mark, asks it to quit, then checks for a "closed-"
 * mark or looks the process up in /proc. The environment is set up before the first launch, since
 * the programs inherit it.
 */
#include <gtest/gtest.h>

#include "desktop/apps.h"
#include "main_loop_app.h"
#include "temp_tree.h"
#include "tools/commands.h"
#include "xvfb_main.h"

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
  // Without the variable no mark is written. The temporary stream is closed at the end of the
  // statement, so the pid is on file before the program goes on.
  if (const char* dir = std::getenv("ULMIO_TEST_APP_DIR")) {
    std::ofstream(fs::path(dir) / what) << ::getpid();
  }
}

// Returns 3 when no display can be opened and 0 after obeying a close request. The other modes
// stay until a signal ends them.
int run_test_app(const std::string& mode) {
  // stubborn: ignores every request; asking: keeps its window open (as when it asks whether to
  // save) but would die of SIGTERM.
  if (mode == "ulmio-stubborn-app") ::signal(SIGTERM, SIG_IGN);
  // These two never open a window. pause() returns after a handled signal, hence the loop, but
  // SIGTERM keeps its default action and ends them.
  if (mode == "ulmio-headless-app" || mode == "ulmio-frozen-app") {
    mark("started-" + mode);
    while (true) ::pause();
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  const int screen = DefaultScreen(d);
  const Window w =
      XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 200, 100, 0, 0, WhitePixel(d, screen));
  std::string res_name = "ulmio-test-app", res_class = "UlmioTestApp";
  XClassHint hint{res_name.data(), res_class.data()};
  XSetClassHint(d, w, &hint);
  // Must be a long: Xlib reads format 32 property data as an array of long, even where a long has
  // 64 bits.
  const long pid = ::getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  // Announces that the window understands close requests. They then arrive as a ClientMessage,
  // which the loop below can obey or ignore.
  XSetWMProtocols(d, w, &delete_window, 1);
  XMapWindow(d, w);
  // Waits until the server has handled the requests above, so the window is already mapped when a
  // test sees the "started-" mark.
  XSync(d, False);
  mark("started-" + mode);
  while (true) {
    XEvent ev;
    XNextEvent(d, &ev);
    // A WM_PROTOCOLS message carries the protocol's atom in its first data item.
    if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == delete_window) {
      // Swallows the request, so the window stays up and the process goes on.
      if (mode == "ulmio-stubborn-app" || mode == "ulmio-asking-app") continue;
      // Written before the window goes away, so a test can tell a polite close from a death by
      // signal, which leaves no such mark.
      mark("closed-" + mode);
      XCloseDisplay(d);
      return 0;
    }
  }
}

}  // namespace

// Looks only at the last part of argv[0], so a start by full path and one by bare name through
// PATH behave alike. For other names the result is -1, which differs from the 0 and 3 of
// run_test_app().
int fixture_main(int, char** argv) {
  const std::string name = fs::path(argv[0]).filename();
  // Quitting reaches every process of a program, so each test has programs of its own: tests
  // that run at the same time never quit each other's.
  if (name.starts_with("ulmio-") && name.ends_with("-app")) return run_test_app(name);
  return -1;
}

namespace {

// openbox on the test display, for the road a user's desktop takes: the window manager lists
// the clients and closes them itself.
class WindowManager {
 public:
  WindowManager() {
    // The child silences its output and becomes openbox. If that cannot be started it leaves with
    // _exit, so a second copy of the test run never continues from here.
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
    // Stays open for as long as this object lives: the probe window belongs to this connection and
    // would vanish with it, and the test counts that window.
    probe_display_ = XOpenDisplay(nullptr);
    Display* d = probe_display_;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool announced = false;
    // The manager announces itself through a property on the root window that holds one window id.
    // Nothing signals its arrival here, so the property is polled every 50 ms until the deadline.
    while (!announced && std::chrono::steady_clock::now() < deadline) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                             &count, &after, &data) == Success &&
          data) {
        // A property that exists but is empty also yields a buffer, so the count has to be checked
        // as well. The buffer is freed either way.
        announced = count == 1;
        XFree(data);
      }
      if (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Announced is not yet managing, and a window mapped while it starts up may be missed:
    // it is ready once a window of ours shows in its list, mapped again until it does.
    if (announced) {
      const int screen = DefaultScreen(d);
      const Window probe =
          XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 50, 50, 0, 0, WhitePixel(d, screen));
      // Up to ten rounds of about one second. Unmapping after a failed round is needed because
      // mapping a window that is already mapped does nothing, and the manager would get no new
      // request.
      for (int attempt = 0; attempt < 10 && !running_; ++attempt) {
        XMapWindow(d, probe);
        XSync(d, False);
        running_ = wait_until_managed(1, 1000);
        if (!running_) {
          XUnmapWindow(d, probe);
          XSync(d, False);
        }
      }
    }
  }
  // Closing the connection removes the probe window. waitpid() then holds the test until the
  // manager is gone, so it cannot overlap with what runs next.
  ~WindowManager() {
    if (probe_display_) XCloseDisplay(probe_display_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return running_; }

  // Waits until the manager lists `count` client windows.
  bool wait_until_managed(unsigned long count, int timeout_ms = 120000) {
    Display* d = XOpenDisplay(nullptr);
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    bool listed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!listed && std::chrono::steady_clock::now() < deadline) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      // The list may not exist yet while the manager starts, in which case no data comes back and
      // the loop simply tries again.
      if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 64, False, XA_WINDOW, &type, &format,
                             &n, &after, &data) == Success &&
          data) {
        listed = n >= count;
        XFree(data);
      }
      if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(d);
    return listed;
  }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  Display* probe_display_ = nullptr;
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
    // The real path of the running executable, so the links work from any working directory.
    const auto self = fs::read_symlink("/proc/self/exe");
    for (const char* name :
         {"ulmio-test-app", "ulmio-managed-app", "ulmio-idle-app", "ulmio-stubborn-app",
          "ulmio-asking-app", "ulmio-headless-app", "ulmio-frozen-app"}) {
      // The link's name is all that tells the programs apart: it arrives as argv[0] and becomes
      // the mode.
      fs::create_symlink(self, bin / name);
    }
    // Only these three get a desktop entry. The other linked programs can be found only through
    // PATH, so both ways of looking up a name are covered.
    const std::pair<const char*, const char*> entries[] = {{"TestApp", "ulmio-test-app"},
                                                           {"ManagedApp", "ulmio-managed-app"},
                                                           {"IdleApp", "ulmio-idle-app"}};
    for (const auto& [id, program] : entries) {
      tree->file(std::string("data/applications/org.ulmio.") + id + ".desktop",
                 std::string("[Desktop Entry]\nType=Application\nName=Ulmio ") + id +
                     "\nExec=" + (bin / program).string() + "\n");
    }
    ::setenv("XDG_DATA_HOME", (tree->root() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", tree->dir("empty").c_str(), 1);
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("ULMIO_TEST_APP_DIR", marks.c_str(), 1);
  }
  static void TearDownTestSuite() { tree.reset(); }

  // Removes old marks, so a wait cannot succeed with the pid of a process from an earlier test.
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(marks)) fs::remove(e.path());
  }

  // The pid written by the test application under `mark_name`, once it appears.
  static std::optional<int> wait_for_mark(const std::string& mark_name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(marks / mark_name);
      int pid = 0;
      // Reading fails while the file is missing or still empty, so a half-made mark leads to
      // another try and not to a pid of 0.
      if (in >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // The line reads "pid (name) state parent ...", and the name may hold spaces or brackets, so the
  // search starts at the last ')'. In "42 (a b) S 7" that is position 7, the state is at 9, the
  // next space at 10, and the number read is 7. A process that is gone gives -1.
  static int parent_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) return -1;
    return std::atoi(text.c_str() + text.find(' ', paren + 2) + 1);
  }

  // A zombie, state 'Z', counts as ended, while a stopped process counts as running. A missing
  // /proc entry leaves the text empty and gives false.
  static bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
  }

  testing_support::FakeApp app{testing_support::main_loop_app()};
};

TEST_F(Apps, LaunchesByEntryNameAndQuitsThroughTheWindow) {
  EXPECT_EQ(ulmio::tools::open_app(app, "Ulmio TestApp"), std::string("Launched Ulmio TestApp"));
  const auto pid = wait_for_mark("started-ulmio-test-app");
  ASSERT_TRUE(pid);
  EXPECT_NE(parent_of(*pid), ::getpid());  // never our child, so never our zombie
  EXPECT_EQ(ulmio::tools::close_app(app, "Ulmio TestApp"), std::string("Closed Ulmio TestApp"));
  // Closed politely: it saw the window's close request.
  EXPECT_EQ(wait_for_mark("closed-ulmio-test-app"), pid);
  // Checked once without waiting. The mark is written before the process exits, so this relies on
  // close_app() returning only after the process has ended.
  EXPECT_FALSE(running(*pid));
}

TEST_F(Apps, UnderAWindowManagerItsCloseRequestEndsTheApplication) {
  // Started before the application, so that its window is managed from the moment it appears. It
  // stops at the end of this test, and the others run without a manager of their own.
  WindowManager wm;
  ASSERT_TRUE(wm.running());
  EXPECT_EQ(ulmio::tools::open_app(app, "Ulmio ManagedApp"),
            std::string("Launched Ulmio ManagedApp"));
  const auto pid = wait_for_mark("started-ulmio-managed-app");
  ASSERT_TRUE(pid);
  ASSERT_TRUE(wm.wait_until_managed(2));  // the probe and the application
  EXPECT_EQ(ulmio::tools::close_app(app, "Ulmio ManagedApp"),
            std::string("Closed Ulmio ManagedApp"));
  EXPECT_EQ(wait_for_mark("closed-ulmio-managed-app"), pid);
}

TEST_F(Apps, LaunchesAProgramOnPathAndStopsItWithoutAWindow) {
  EXPECT_EQ(ulmio::tools::open_app(app, "ulmio-headless-app"),
            std::string("Launched ulmio-headless-app"));
  const auto pid = wait_for_mark("started-ulmio-headless-app");
  ASSERT_TRUE(pid);
  // Asked while the program still runs, since getsid() fails for a process that has ended.
  EXPECT_NE(::getsid(*pid), ::getsid(0));  // a session of its own
  EXPECT_NE(parent_of(*pid), ::getpid());
  EXPECT_EQ(ulmio::tools::close_app(app, "ulmio-headless-app"),
            std::string("Closed ulmio-headless-app"));
  // This mode has no window to close and never returns by itself, so only a signal can have ended
  // it.
  EXPECT_FALSE(running(*pid));
}

TEST_F(Apps, AnApplicationThatKeepsItsWindowIsReportedAndNotKilled) {
  const std::string still_showing =
      "it still shows a window after being asked to quit (it may be waiting for an answer, "
      "such as whether to save changes)";
  // The pair covers two reasons to survive. The stubborn one ignores SIGTERM as well, but the
  // asking one would die of it, so finding it alive shows that none was sent while its window was
  // up.
  for (const std::string name : {"ulmio-stubborn-app", "ulmio-asking-app"}) {
    ASSERT_TRUE(desktop::launch_app(name));
    const auto pid = wait_for_mark("started-" + name);
    ASSERT_TRUE(pid);
    // Calls the desktop layer directly, so the reason comes without the "Failed to quit" prefix
    // that close_app() puts in front.
    EXPECT_EQ(desktop::quit_app(name, {200, 200}), std::unexpected(still_showing)) << name;
    EXPECT_TRUE(running(*pid)) << name;  // its unsaved work is not thrown away
    ::kill(*pid, SIGKILL);
  }
}

TEST_F(Apps, AProcessThatIgnoresSigtermIsReported) {
  ASSERT_TRUE(desktop::launch_app("ulmio-frozen-app"));
  const auto pid = wait_for_mark("started-ulmio-frozen-app");
  ASSERT_TRUE(pid);
  ::kill(*pid, SIGSTOP);  // a stopped process cannot act on SIGTERM
  // SIGTERM stays pending while the process is stopped, so the command has to give up and report
  // it. The SIGKILL that follows works on a stopped process too.
  EXPECT_EQ(ulmio::tools::close_app(app, "ulmio-frozen-app"),
            std::unexpected(std::string(
                "Failed to quit ulmio-frozen-app: it is still running after being asked to quit")));
  ::kill(*pid, SIGKILL);
}

TEST_F(Apps, UnknownAndStoppedApplications) {
  // Both commands give the same lookup reason, each behind its own prefix. The name passes the
  // character rules, so it is the search that fails.
  EXPECT_EQ(ulmio::tools::open_app(app, "No Such App 42"),
            std::unexpected(std::string(
                "Failed to launch app: no application named \"No Such App 42\" was found")));
  EXPECT_EQ(
      ulmio::tools::close_app(app, "No Such App 42"),
      std::unexpected(std::string(
          "Failed to quit No Such App 42: no application named \"No Such App 42\" was found")));
  // Installed but not running: nothing to do.
  EXPECT_EQ(ulmio::tools::close_app(app, "org.ulmio.IdleApp"),
            std::string("Closed org.ulmio.IdleApp"));
}

}  // namespace
