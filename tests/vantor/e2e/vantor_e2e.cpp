// The real vantor against a real GTK application on a private desktop (Xvfb, openbox, D-Bus and
// the accessibility bus, set up by session.sh). The application writes every effect to its event
// log, which is what proves that each verb landed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "overlay_windows.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// ULMIO_BIN_DIR has to be defined by the build as a string. The program paths below are built from
// this constant, so it must stay first: constants in one file are initialised from top to bottom.
const std::string bin_dir = ULMIO_BIN_DIR;
const std::string vantor = bin_dir + "/vantor";
const std::string testapp = bin_dir + "/vantor-testapp";
const std::string webapp = bin_dir + "/vantor-webapp";
const std::string overlay_probe = bin_dir + "/vantor-overlay-probe";

// One finished run of vantor. A status of -1 means that it did not exit normally, for example
// because a signal ended it.
struct VantorRun {
  int status = -1;
  std::string out;
  std::string err;
  // Parses the whole of stdout again on each call and returns a new value. It throws when stdout
  // is empty or is not exactly one JSON document, which GoogleTest reports as a failed test.
  json report() const { return json::parse(out); }
};

// Reads until end of file, which a pipe delivers only once no process holds its writing end. The
// caller must therefore close its own copy of that end first. A read error ends the loop too, and
// what was read so far is returned.
std::string read_fd(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
  return s;
}

// Runs vantor; `without` names environment variables to take away from it.
VantorRun run_vantor(std::vector<std::string> args, std::vector<std::string> without = {}) {
  int out_pipe[2], err_pipe[2];
  // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  // The child inherits this process's environment, so XDG_DATA_HOME from the suite's set-up and a
  // variable set by a single test reach vantor without being passed here.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // This runs after the fork, so the variables vanish for vantor alone and the test process
    // keeps its display and buses for later runs.
    for (const auto& name : without) unsetenv(name.c_str());
    // execv wants writable pointers and a null at the end. The pointers lead into `vantor` and
    // `args`, which live in the child's own copy of memory until the program is replaced.
    std::vector<char*> argv{const_cast<char*>(vantor.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(vantor.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output copied
    // from the test process, which would otherwise run or be printed twice. The caller sees status
    // 127.
    _exit(127);
  }
  // Without these two closes the parent would itself keep the pipes open for writing, and read_fd
  // would wait for ever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  VantorRun r;
  // stderr is small; read stdout first, then the rest of stderr.
  r.out = read_fd(out_pipe[0]);
  r.err = read_fd(err_pipe[0]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  // Waiting comes after both streams have been drained: a child blocked on a full pipe could not
  // exit, and waiting for it first would never end.
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The display's keyboard map as xmodmap prints it.
std::string keyboard_map() {
  // Stays empty when popen fails. The text is meant to be compared as a whole, before and after
  // typing.
  std::string text;
  if (FILE* p = popen("xmodmap -pke", "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
  }
  return text;
}

// Shares one running test application between the tests. GoogleTest builds a new fixture object
// for each test, so the directory, the log path and the pid are static. What one test does to the
// widgets and the log is still there for the next.
class Desktop : public ::testing::Test {
 protected:
  static inline fs::path dir;
  static inline fs::path log_path;
  // Zero means that the application has not been opened yet; ensure_app fills it in.
  static inline int app_pid = 0;

  static void SetUpTestSuite() {
    // The process id keeps simultaneous runs apart. Ids are reused, so a directory left behind
    // under the same name is removed first.
    dir = fs::path(ULMIO_TEST_BINARY_DIR) / ("vantor-e2e-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data" / "applications");
    log_path = dir / "events.log";
    // The entry's Name and its file name are two of the ways in which the open test finds the
    // application. Exec carries the log path, because vantor starts the program and the test
    // cannot add arguments. The temporary stream is closed at the end of the statement, so the
    // entry is complete before it is looked up.
    std::ofstream(dir / "data" / "applications" / "ulmio-vantor-testapp.desktop")
        << "[Desktop Entry]\nType=Application\nName=Vantor Test App\nExec=" << testapp << " --log "
        << log_path.string() << "\nTerminal=false\n";
    // Desktop entries are searched for in the applications directory below XDG_DATA_HOME. Setting
    // it here makes the entry visible to each vantor started later.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }

  static void TearDownTestSuite() {
    // The check matters, since kill with pid 0 would signal the test's own process group. There is
    // no waitpid because the application was started through vantor and is not a child of this
    // process.
    if (app_pid > 0) kill(app_pid, SIGTERM);
    // With an error code remove_all reports a failure instead of throwing, so a file still in use
    // cannot break the tear-down.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Reads the log from its beginning on each call, so lines of earlier tests are included. A log
  // that does not exist yet gives an empty list.
  static std::vector<std::string> events() {
    std::ifstream in(log_path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // Waits until the event log holds this line (the application handles input asynchronously).
  static bool saw(const std::string& line, std::chrono::milliseconds within = 2min) {
    // A steady clock is not moved by changes of the system time. The loop tests its condition at
    // the end, so the log is read at least once even with a limit of zero.
    auto until = std::chrono::steady_clock::now() + within;
    do {
      for (auto& l : events())
        if (l == line) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  // Like saw, but for lines whose end is not known beforehand, such as a scroll position.
  static bool saw_prefix(const std::string& prefix) {
    auto until = std::chrono::steady_clock::now() + 2min;
    do {
      for (auto& l : events())
        if (l.rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  // Makes the test application the active window and waits until the window manager says so, so
  // that an action's own activation finds it in front at once, however slow the machine is.
  static void bring_to_front(int pid) {
    // With --all a window must match both the pid and the name, and the pattern . accepts any
    // title that is not empty. The first --sync waits for such a window to exist, the second for
    // its activation. If neither comes, timeout ends the command with a status other than zero.
    const std::string command = "timeout 120 xdotool search --sync --all --onlyvisible --pid " +
                                std::to_string(pid) + " --name . windowactivate --sync";
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes on
    // with its next statement.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Opens the application on the first call and returns the remembered pid afterwards, so a test
  // can run alone or in any order.
  static int ensure_app() {
    if (app_pid) return app_pid;
    VantorRun r = run_vantor({"open", "Vantor Test App"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A report without a pid leaves app_pid at 0, so the next call tries to open the application
    // again.
    app_pid = r.report().value("pid", 0);
    // Opening can return before the application is able to take input; its own log line marks that
    // point.
    EXPECT_TRUE(saw("ready"));
    return app_pid;
  }

  // The centre of the first element with this role prefix and text.
  static std::pair<double, double> centre_of(const std::string& role_prefix,
                                             const std::string& text = "") {
    // Traverses afresh on each call, so the position is the present one even after an earlier step
    // has moved or resized something.
    VantorRun r = run_vantor({"traverse", std::to_string(ensure_app())});
    EXPECT_EQ(r.status, 0) << r.out;
    // The report needs a name here: looping over an element of a temporary would leave the loop
    // with a reference to a destroyed object.
    const json report = r.report();
    for (auto& e : report["elements"]) {
      std::string role = e["role"];
      // Roles carry a detail in brackets, as in \"AXButton (push button)\", so a caller may give
      // just the beginning. An empty `text` accepts any text.
      if (role.rfind(role_prefix, 0) != 0) continue;
      if (!text.empty() && e.value("text", "") != text) continue;
      return {e["x"].get<double>() + e["width"].get<double>() / 2,
              e["y"].get<double>() + e["height"].get<double>() / 2};
    }
    // The test is marked as failed, but the caller still gets a point and carries on with (-1,
    // -1).
    ADD_FAILURE() << "no " << role_prefix << " " << text << " in " << r.out;
    return {-1, -1};
  }

  // Gives six digits after the point, so 125 becomes 125.000000. Half pixels from centre_of
  // survive the way through the command line.
  static std::string num(double v) { return std::to_string(v); }
};

TEST_F(Desktop, OpenFindsByNameIdAndPathAndReopensTheRunningInstance) {
  // The application may already be running here or be started by this call. Either way each later
  // open must answer with this same pid and not start a second instance.
  int pid = ensure_app();
  ASSERT_GT(pid, 0);
  VantorRun by_name = run_vantor({"open", "Vantor Test App"});
  ASSERT_EQ(by_name.status, 0);
  json report = by_name.report();
  EXPECT_EQ(report["pid"], pid);
  EXPECT_EQ(report["appName"], "Vantor Test App");
  EXPECT_GE(report["windows"].get<int>(), 1);
  // Exact key order of the record.
  EXPECT_EQ(by_name.out.rfind("{\"success\":true,\"pid\":", 0), 0u);

  // The identifier is the entry's file name without its .desktop ending.
  EXPECT_EQ(run_vantor({"open", "ulmio-vantor-testapp"}).report()["pid"], pid);
  VantorRun by_path = run_vantor(
      {"open", (dir / "data" / "applications" / "ulmio-vantor-testapp.desktop").string()});
  EXPECT_EQ(by_path.report()["pid"], pid);
  EXPECT_NE(by_path.err.find("info: path confirmed as valid application bundle: "),
            std::string::npos);

  // The output is compared as raw text, which also fixes the order of the keys and the newline at
  // the end; a parsed report would show neither.
  VantorRun missing = run_vantor({"open", "No Such App"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      missing.out,
      "{\"success\":false,\"error\":\"Application not found for identifier: 'No Such App'\"}\n");
}

TEST_F(Desktop, TraverseListsTheWidgetsWithScreenGeometry) {
  VantorRun r = run_vantor({"traverse", std::to_string(ensure_app())});
  ASSERT_EQ(r.status, 0) << r.err;
  json report = r.report();
  EXPECT_EQ(report["count"].get<std::size_t>(), report["elements"].size());
  EXPECT_FALSE(report["truncated"]);
  std::vector<std::string> seen;
  // Starts below any real coordinate so that the first element passes. After that each y must be
  // at least the one before, which means that the report runs from top to bottom.
  double last_y = -1e9;
  for (auto& e : report["elements"]) {
    // Role and text are joined with a bar so that one search checks that both belong to the same
    // element.
    seen.push_back(e["role"].get<std::string>() + "|" + e.value("text", ""));
    ASSERT_TRUE(e.contains("x") && e.contains("width") && e.contains("height")) << e.dump();
    EXPECT_GE(e["y"].get<double>(), last_y);
    last_y = e["y"];
  }
  for (std::string want :
       {"AXButton (push button)|Press Me", "AXCheckBox (check box)|Enable feature",
        "AXStaticText (label)|Status: ready", "AXWindow (frame)|Vantor Test"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end()) << want << "\n" << r.out;
  // Compares only the beginning, because the entries in `seen` go on with the bracketed detail,
  // the bar and the text.
  auto has_role = [&](const std::string& role) {
    return std::any_of(seen.begin(), seen.end(), [&](auto& s) { return s.rfind(role, 0) == 0; });
  };
  EXPECT_TRUE(has_role("AXTextField"));
  EXPECT_TRUE(has_role("AXTextArea"));
  EXPECT_TRUE(has_role("AXListItem"));
  EXPECT_NE(r.err.find("info: total execution time: "), std::string::npos);

  // With --all, elements scrolled out of view are listed too, without a position.
  VantorRun all = run_vantor({"traverse", std::to_string(ensure_app()), "--all"});
  EXPECT_GT(all.report()["count"].get<int>(), report["count"].get<int>());
}

TEST_F(Desktop, ClicksPressesAndValuesLand) {
  int pid = ensure_app();
  // The point is measured before the window is brought to the front; raising a window changes its
  // stacking, not the layout inside it.
  auto [bx, by] = centre_of("AXButton", "Press Me");
  bring_to_front(pid);
  VantorRun click = run_vantor({"click", std::to_string(pid), num(bx), num(by)});
  ASSERT_EQ(click.status, 0) << click.out << click.err;
  EXPECT_TRUE(saw("button clicked"));
  // The report describes the focus after the click, so the button must have taken it as well as
  // logged the click.
  EXPECT_EQ(click.report()["focused"]["role"], "AXButton");
  EXPECT_FALSE(click.report().contains("warning")) << click.out;

  auto [cx, cy] = centre_of("AXCheckBox");
  VantorRun press = run_vantor({"axpress", std::to_string(pid), num(cx), num(cy)});
  ASSERT_EQ(press.status, 0) << press.out << press.err;
  EXPECT_TRUE(saw("check on"));
  EXPECT_NE(press.err.find("log: AX press target role=AXCheckBox"), std::string::npos);

  auto [ex, ey] = centre_of("AXTextField");
  // The text is héllo/wörld in UTF-8. Its two-byte letters show that the value passes through the
  // command line and the accessibility interface unchanged.
  VantorRun set =
      run_vantor({"setvalue", std::to_string(pid), num(ex), num(ey), "h\xC3\xA9llo/w\xC3\xB6rld"});
  ASSERT_EQ(set.status, 0) << set.out << set.err;
  EXPECT_TRUE(saw("entry text: h\xC3\xA9llo/w\xC3\xB6rld"));

  auto [tx, ty] = centre_of("AXTextArea");
  ASSERT_EQ(run_vantor({"setvalue", std::to_string(pid), num(tx), num(ty), "line one"}).status, 0);
  EXPECT_TRUE(saw("textview text: line one"));

  // A point far from the application's widgets. The coordinates come back in the message with one
  // decimal, whatever form they were given in.
  VantorRun nothing = run_vantor({"axpress", std::to_string(pid), "5000", "5000"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.report()["error"],
            "Internal SDK error: Input Simulation Failed: no pressable AX element found at "
            "(5000.0, 5000.0) for pid " +
                std::to_string(pid));
}

TEST_F(Desktop, TypingPressingAndScrollingLand) {
  int pid = ensure_app();
  auto [ex, ey] = centre_of("AXTextField");
  // Gives the entry a known text whatever earlier tests left in it. The click then focuses the
  // entry, and End moves the caret from the clicked place to the end of the text.
  ASSERT_EQ(run_vantor({"setvalue", std::to_string(pid), num(ex), num(ey), "start"}).status, 0);
  ASSERT_EQ(run_vantor({"click", std::to_string(pid), num(ex), num(ey)}).status, 0);
  ASSERT_EQ(run_vantor({"press", std::to_string(pid), "end"}).status, 0);
  // Taken before typing, since a character without a key needs a change to the map for a moment.
  // The comparison after typing shows that the change was undone.
  const std::string keymap_before = keyboard_map();
  // Non-ASCII, a character outside the keyboard map and one outside the BMP.
  VantorRun type = run_vantor(
      {"type", std::to_string(pid), " \xC3\xBCn\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80 Ok!"});
  ASSERT_EQ(type.status, 0) << type.out << type.err;
  // The old text \"start\" plus what was typed, whose leading space separates the two. A caret in
  // the wrong place or a lost character would give another string.
  const std::string typed = "start \xC3\xBCn\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80 Ok!";
  EXPECT_TRUE(saw("entry text: " + typed));
  EXPECT_EQ(type.report()["focused"]["value"], typed);
  EXPECT_EQ(type.report()["focused"]["role"], "AXTextField");
  // Keys borrowed for characters outside the map are given back.
  EXPECT_EQ(keyboard_map(), keymap_before);

  ASSERT_EQ(run_vantor({"press", std::to_string(pid), "Return"}).status, 0);
  EXPECT_TRUE(saw("entry activated: " + typed));
  // The modifier named cmd has to arrive at the application as ctrl.
  ASSERT_EQ(run_vantor({"press", std::to_string(pid), "a", "--mod", "cmd"}).status, 0);
  EXPECT_TRUE(saw("key a ctrl"));

  auto [ax_, ay] = centre_of("AXStaticText (label)", "Click area");
  ASSERT_EQ(
      run_vantor({"click", std::to_string(pid), num(ax_), num(ay), "--button", "double"}).status,
      0);
  EXPECT_TRUE(saw("area double click"));
  std::this_thread::sleep_for(600ms);  // past the double-click time
  ASSERT_EQ(
      run_vantor({"click", std::to_string(pid), num(ax_), num(ay), "--button", "right"}).status, 0);
  EXPECT_TRUE(saw("area right click"));

  // The point is put 100 below the first row's centre, so it lies further down in the list when
  // the wheel turns.
  auto [lx, ly] = centre_of("AXListItem");
  bring_to_front(pid);
  VantorRun scroll = run_vantor({"scroll", std::to_string(pid), num(lx), num(ly + 100), "-3"});
  ASSERT_EQ(scroll.status, 0) << scroll.out;
  EXPECT_EQ(scroll.out, "{\"success\":true}\n");
  EXPECT_TRUE(saw_prefix("list scrolled: "));
}

TEST_F(Desktop, FailuresReportAndExit) {
  ensure_app();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string error;
  };
  const std::string self = std::to_string(getpid());  // a process without windows
  // Mistakes in the command line end with status 2, failures found while acting with status 1. The
  // last case has a pid without windows as well as an unknown key and expects the key's error, so
  // the key is checked first.
  const Case cases[] = {
      {{}, 2, "usage: vantor <open|traverse|click|axpress|setvalue|type|press|scroll> ..."},
      {{"click", "12a", "1", "1"}, 2, "invalid pid: 12a"},
      {{"click", self, "1", "1"}, 1, "no running application with pid " + self},
      {{"traverse", self}, 1, "No running application found with PID " + self + "."},
      {{"press", self, "nosuchkey"}, 2, "unknown key: nosuchkey"},
  };
  for (const auto& c : cases) {
    VantorRun r = run_vantor(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    // dump adds the quotes and escapes of JSON. The rest is put together by hand because the
    // comparison is with the raw line, newline included.
    const std::string expected = "{\"success\":false,\"error\":" + json(c.error).dump() + "}\n";
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(Desktop, NoDisplayOrAccessibilityBusIsReportedPlainly) {
  // The application must be up before the variables are cut, because opening it needs the display
  // and the bus.
  const std::string pid = std::to_string(ensure_app());
  // XDG_RUNTIME_DIR goes too, because a session bus can also be found through the socket in that
  // directory when its address is not set.
  const std::vector<std::string> cut{"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  VantorRun traverse = run_vantor({"traverse", pid}, cut);
  EXPECT_EQ(traverse.status, 1);
  EXPECT_EQ(traverse.out,
            "{\"success\":false,\"error\":\"Internal SDK error: accessibility bus unavailable: no "
            "D-Bus session bus "
            "(DBUS_SESSION_BUS_ADDRESS is not set)\"}\n");
  // A click names both missing connections, whereas the traversal above names just the bus, as it
  // can do without a display.
  VantorRun click = run_vantor({"click", pid, "1", "1"}, cut);
  EXPECT_EQ(click.status, 1);
  EXPECT_EQ(
      click.out,
      "{\"success\":false,\"error\":\"no running application with pid " + pid +
          ": no X display (DISPLAY is not set); no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is "
          "not set)\"}\n");
  // The bus alone is enough to read the tree.
  VantorRun no_display = run_vantor({"traverse", pid}, {"DISPLAY"});
  EXPECT_EQ(no_display.status, 0) << no_display.out;
}

TEST_F(Desktop, AFrozenApplicationDoesNotHangTheHelper) {
  // Uses an instance of its own, because the shared application is needed by other tests and must
  // not be stopped.
  pid_t frozen = fork();
  if (frozen == 0) {
    execl(testapp.c_str(), testapp.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for it to register on the accessibility bus, then stop it.
  for (int i = 0; i < 60; ++i) {
    // A status of 0 shows that the process can be found and read. Up to 60 attempts are made, with
    // 100 ms between them.
    if (run_vantor({"traverse", std::to_string(frozen)}).status == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  // SIGSTOP cannot be caught. The process stays alive and registered but answers no request, which
  // is the situation under test.
  kill(frozen, SIGSTOP);
  // A hang would stop here until the test's own time-out; ending at all is what counts.
  VantorRun r = run_vantor({"traverse", std::to_string(frozen)});
  // SIGKILL ends a stopped process, while SIGTERM would stay pending until it was continued. This
  // comes before the checks so that a failure leaves no process behind.
  kill(frozen, SIGKILL);
  waitpid(frozen, nullptr, 0);
  // A partial tree and a reported error are both accepted, but the output must still be valid
  // JSON.
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out;
  EXPECT_NO_THROW(r.report());
}

}  // namespace

namespace {

// A program started in the background, its standard output readable line by line.
struct Background {
  // -1 means that there is no child left to stop. The object owns the child and the stream and its
  // destructor releases both, so it must not be copied.
  pid_t pid = -1;
  FILE* out = nullptr;
  // The first argument must be a path to the program, since execv does not search PATH. Only
  // stdout is redirected; stderr still goes where the test's own goes.
  explicit Background(std::vector<std::string> argv) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    // With this end closed, line() gets end of file when the program exits, instead of waiting for
    // ever.
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  // Blocks until a line arrives, which lets a test wait for the program's own word that it is
  // ready. An empty string stands for both a blank line and the end of the output. At most 255
  // characters are taken at once.
  std::string line() {
    char buf[256];
    if (!out || !fgets(buf, sizeof buf, out)) return {};
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  int wait() {
    int status = 0;
    // Once the child has been collected its pid may be given to another process, so it is
    // forgotten here and the destructor will not signal it.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends a program that is still running and waits until it is gone. Leaving a scope is therefore
  // how a test takes its overlays away.
  ~Background() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
  }
};

// Waits for a state of the display; the bound only ends a test that has failed anyway.
template <class F>
bool eventually(F ready, std::chrono::seconds within = 60s) {
  // The condition is checked before the time, so a state reached during the last pause still
  // counts. `ready` may run many times, and callers also use it to keep what it found.
  auto until = std::chrono::steady_clock::now() + within;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace

TEST_F(Desktop, OverlaysShowWhereAskedLetClicksThroughAndLeave) {
  int pid = ensure_app();
  VantorRun r = run_vantor({"traverse", std::to_string(pid)});
  json button;
  const json report = r.report();
  for (auto& e : report["elements"])
    if (e["role"].get<std::string>().rfind("AXButton", 0) == 0 && e.value("text", "") == "Press Me")
      button = e;
  ASSERT_FALSE(button.is_null()) << r.out;
  // X places windows at whole pixels, so the button's frame is kept as integers. The centre is
  // not: a width of 75 puts it 37.5 from the left edge.
  int bx = button["x"], by = button["y"], bw = button["width"], bh = button["height"];
  double cx = bx + bw / 2.0, cy = by + bh / 2.0;

  {  // A box around the button, and a filled caption right over its centre.
    Background box({overlay_probe, "box", std::to_string(bx), std::to_string(by),
                    std::to_string(bw), std::to_string(bh), "120", "Press Me"});
    // The probe prints this once its window is up, so each program has started before the screen
    // is examined.
    ASSERT_EQ(box.line(), "shown");
    Background caption({overlay_probe, "caption", num(cx), num(cy), "120", "Over the button"});
    ASSERT_EQ(caption.line(), "shown");
    std::vector<ShownOverlay> shown;
    // The condition stores its reading in `shown`, so the checks below look at the very list that
    // had two windows.
    ASSERT_TRUE(eventually([&] { return (shown = overlays_on_screen()).size() == 2; }));
    for (const auto& o : shown) {
      // The order of the windows follows their stacking, so they are told apart by name.
      if (o.name == "ulmio overlay box") {
        EXPECT_EQ(std::tuple(o.x, o.y, o.width, o.height), std::tuple(bx, by, bw, bh));
      } else {
        EXPECT_EQ(o.name, "ulmio overlay caption");
        EXPECT_EQ(std::tuple(o.width, o.height), std::tuple(250, 80));
        EXPECT_LE(o.x, cx);
        EXPECT_LE(o.y, cy);
      }
    }
    // The log still holds clicks from earlier tests, so finding the line proves nothing here. The
    // count has to rise above the one taken just before the click.
    auto clicks = [] {
      std::size_t n = 0;
      for (auto& l : events()) n += l == "button clicked";
      return n;
    };
    std::size_t before = clicks();
    VantorRun click = run_vantor({"click", std::to_string(pid), num(cx), num(cy)});
    ASSERT_EQ(click.status, 0) << click.out << click.err;
    EXPECT_TRUE(eventually([&] { return clicks() > before; }))
        << "the click did not reach the button";
  }
  // Leaving the block ended both probes. The display is polled until their windows are gone, so
  // that they cannot be mistaken for the circle.
  ASSERT_TRUE(eventually([] { return overlays_on_screen().empty(); }));

  // A short-lived circle after a real click leaves by itself, and its program ends.
  Background circle({overlay_probe, "click", num(cx), num(cy), "1.5"});
  // Waiting for \"shown\" comes first; otherwise an empty screen could mean that the circle had
  // not appeared yet.
  ASSERT_EQ(circle.line(), "shown");
  EXPECT_TRUE(eventually([] { return overlays_on_screen().empty(); }));
  EXPECT_EQ(circle.wait(), 0);
}

TEST_F(Desktop, AWebPageInItsOwnProcessIsTraversedAndActedOn) {
  // A log of its own keeps the page's events apart from the shared application's. It lies in the
  // suite's directory and is removed with it.
  fs::path web_log = dir / "web.log";
  Background web({webapp, "--log", web_log.string()});
  auto web_events = [&] {
    std::ifstream in(web_log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  };
  auto web_saw = [&](const std::string& line) {
    return eventually([&] {
      for (auto& l : web_events())
        if (l == line) return true;
      return false;
    });
  };
  ASSERT_TRUE(web_saw("ready"));
  json button, entry;
  // The page can become accessible some time after the program reports ready, so the traversal is
  // repeated until both elements have been found.
  ASSERT_TRUE(eventually([&] {
    VantorRun r = run_vantor({"traverse", std::to_string(web.pid), "--all"});
    if (r.status != 0) return false;
    const json report = r.report();
    for (auto& e : report["elements"]) {
      std::string role = e["role"];
      if (role.rfind("AXButton", 0) == 0 && e.value("text", "") == "Web Button") button = e;
      if (role.rfind("AXTextField", 0) == 0) entry = e;
    }
    return !button.is_null() && !entry.is_null();
  })) << "the page's elements never showed";
  // With --all an element may be listed without a position, so the geometry is checked before it
  // is used.
  for (const json* e : {&button, &entry})
    ASSERT_TRUE(e->contains("x") && e->contains("y") && e->contains("width") &&
                e->contains("height"))
        << e->dump();
  // The page lays the button out at 160 × 50 and the entry 240 wide (plus its border).
  EXPECT_EQ(button["width"], 160);
  EXPECT_EQ(button["height"], 50);
  EXPECT_GE(entry["width"].get<double>(), 240);
  EXPECT_LT(button["y"].get<double>(), entry["y"].get<double>());

  std::string pid = std::to_string(web.pid);
  // Half of the 160 × 50 button: 80 to the right and 25 down from its corner.
  double bx = button["x"].get<double>() + 80, by = button["y"].get<double>() + 25;
  VantorRun click = run_vantor({"click", pid, num(bx), num(by)});
  ASSERT_EQ(click.status, 0) << click.out << click.err;
  EXPECT_TRUE(web_saw("clicked 1"));
  VantorRun press = run_vantor({"axpress", pid, num(bx), num(by)});
  ASSERT_EQ(press.status, 0) << press.out << press.err;
  // The page numbers its clicks. Seeing 1 and then 2 shows that the mouse click and the
  // accessibility press each counted.
  EXPECT_TRUE(web_saw("clicked 2"));
  double ex = entry["x"].get<double>() + 20,
         ey = entry["y"].get<double>() + entry["height"].get<double>() / 2;
  VantorRun set = run_vantor({"setvalue", pid, num(ex), num(ey), "typed by value"});
  // The entry is found inside the page; WebKit's entries offer no editable-text interface, so
  // the value cannot be set there and the platform's error is reported.
  EXPECT_NE(set.err.find("log: AX set value target role=AXTextField"), std::string::npos)
      << set.err;
  // Either outcome is accepted, but each needs its proof: the page's own log line after a success,
  // the platform's error in the output after a failure.
  if (set.status == 0)
    EXPECT_TRUE(web_saw("input typed by value"));
  else
    EXPECT_NE(set.out.find("on AXTextField failed at "), std::string::npos) << set.out;
}

TEST_F(Desktop, TheCacheReadAndTheElementByElementReadReportTheSame) {
  std::string pid = std::to_string(ensure_app());
  for (const char* filter : {"--all", ""}) {
    std::vector<std::string> args{"traverse", pid};
    if (*filter) args.push_back(filter);
    VantorRun cached = run_vantor(args);
    // Set in this process because vantor inherits it. It is removed before the checks, since a
    // failed ASSERT leaves the test at once and the variable would stay set for later ones.
    setenv("VANTOR_NO_ACCESSIBILITY_CACHE", "1", 1);
    VantorRun walked = run_vantor(args);
    unsetenv("VANTOR_NO_ACCESSIBILITY_CACHE");
    ASSERT_EQ(cached.status, 0) << cached.err;
    ASSERT_EQ(walked.status, 0) << walked.err;
    // Two short or empty reports could agree by accident; the lower bound makes the comparison
    // below mean something.
    EXPECT_GT(cached.report()["count"].get<int>(), 30);
    // Compared as text, so the order of elements and the form of numbers must match too. The
    // execution time differs between runs but goes to stderr.
    EXPECT_EQ(cached.out, walked.out) << filter;
  }
}
