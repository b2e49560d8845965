// The freedesktop layer on real files and processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/own_environment.h"
#include "xdg/desktop_entries.h"
#include "xdg/launch.h"
#include "xdg/processes.h"

namespace {

namespace fs = std::filesystem;

// The id may come as a file name, a full path or already bare; all three forms must give the same
// result, and empty input stays empty.
TEST(DesktopIds, TheBareIdDropsFolderAndSuffix) {
  EXPECT_EQ(xdg::bare_desktop_id("org.example.App.desktop"), "org.example.App");
  EXPECT_EQ(xdg::bare_desktop_id("/usr/share/applications/org.example.App.desktop"),
            "org.example.App");
  EXPECT_EQ(xdg::bare_desktop_id("org.example.App"), "org.example.App");
  EXPECT_EQ(xdg::bare_desktop_id(""), "");
}

TEST(DesktopEntries, AnEntryFileIsReadAndLaunched) {
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const fs::path dir = fs::path(ULMIO_TEST_BINARY_DIR) / ("entries_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path marker = dir / "launched";
  const fs::path entry = dir / "org.ulmio.Probe.desktop";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the entry is read. The quoted Exec argument also checks that the shell command reaches
  // sh as one argument.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Ulmio Probe\n"
                       << "Exec=/bin/sh -c \"echo started > '" << marker.string() << "'\"\n"
                       << "StartupWMClass=UlmioProbe\n";
  auto read = xdg::entry_from_file(entry.string());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Ulmio Probe");
  EXPECT_EQ(read->executable, "/bin/sh");
  EXPECT_EQ(read->wm_class, "UlmioProbe");
  EXPECT_EQ(read->file, entry.string());
  EXPECT_FALSE(xdg::entry_from_file((dir / "missing.desktop").string()));

  auto pid = xdg::launch_entry(entry.string());
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_GT(*pid, 0);
  // The program is not our child (never our zombie): wait for its marker instead.
  for (int i = 0; i < 6000 && !fs::exists(marker); ++i) ::usleep(10'000);
  EXPECT_TRUE(fs::exists(marker));
  // waitpid fails with -1 for a process that is not a child of the caller. A result of 0 or the
  // pid would mean that the launched program was left for this process to reap.
  EXPECT_EQ(::waitpid(*pid, nullptr, WNOHANG), -1);
  fs::remove_all(dir);
}

// What the application sets for its own engine's processes stays out of programs it starts for
// the user; a value the user had set before is theirs and passes on.
TEST(Launch, ProgramsStartedForTheUserDoNotInheritTheEngineSettings) {
  ::setenv("ULMIO_TEST_USERS_VALUE", "users", 1);
  // The user's value is set first and then overridden, while the second variable has no earlier
  // value. The two cases must end differently in a started program: the first goes back to
  // "users", the second is absent.
  base::set_for_own_processes("ULMIO_TEST_USERS_VALUE", "ours");
  base::set_for_own_processes("ULMIO_TEST_ENGINE_ONLY", "ours");
  ASSERT_STREQ(std::getenv("ULMIO_TEST_ENGINE_ONLY"), "ours");

  const fs::path dir = fs::path(ULMIO_TEST_BINARY_DIR) / ("own_env_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The line is written to a temporary name and then moved into place. A rename within a folder is
  // atomic, so the loop that waits for the file never reads a half-written line. "${NAME-unset}"
  // prints "unset" only if the variable does not exist; an empty value would print as empty.
  const auto report = [&](const std::string& name) {
    return "echo \"${ULMIO_TEST_ENGINE_ONLY-unset} $ULMIO_TEST_USERS_VALUE\" > '" +
           (dir / name).string() + ".tmp' && mv '" + (dir / name).string() + ".tmp' '" +
           (dir / name).string() + "'";
  };
  // The script needs execute permission, as it is started directly by its path and not handed to a
  // shell.
  const auto script = [&](const std::string& name) {
    const fs::path path = dir / (name + ".sh");
    std::ofstream(path) << "#!/bin/sh\n" << report(name) << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  const fs::path entry = dir / "org.ulmio.EnvProbe.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Env Probe\nExec="
                       << script("from-entry").string() << "\n";
  const fs::path program = script("from-program");

  ASSERT_TRUE(xdg::launch_entry(entry.string()));
  ASSERT_TRUE(xdg::launch_program(program.string()));
  // Both ways of starting a program must hand on the same environment. Each wait polls every 10 ms
  // for up to about a minute and ends as soon as the file appears.
  for (const char* name : {"from-entry", "from-program"}) {
    for (int i = 0; i < 6000 && !fs::exists(dir / name); ++i) ::usleep(10'000);
    std::string line;
    std::getline(std::ifstream(dir / name), line);
    EXPECT_EQ(line, "unset users") << name;
  }
  ::unsetenv("ULMIO_TEST_ENGINE_ONLY");
  ::unsetenv("ULMIO_TEST_USERS_VALUE");
  fs::remove_all(dir);
}

// The failure comes back as a message that names the path, not as an exception.
TEST(DesktopEntries, AnUnreadableEntryIsAnError) {
  auto launched = xdg::launch_entry("/nonexistent/entry.desktop");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "cannot read the desktop entry /nonexistent/entry.desktop");
}

TEST(Processes, ThisProcessIsSeenAndAnEndedOneIsNot) {
  const int self = ::getpid();
  EXPECT_TRUE(xdg::process_alive(self));
  const auto exe = xdg::process_executable(self);
  ASSERT_TRUE(exe);
  // The name compared is the file name of the executable without its folder.
  EXPECT_TRUE(xdg::process_runs(self, fs::path(*exe).filename().string()));
  EXPECT_FALSE(xdg::process_runs(self, "no-such-program"));
  EXPECT_FALSE(xdg::process_environment(self).empty());

  // The child leaves through _exit so that it runs neither the exit handlers nor the stream
  // flushes it inherited from the test program.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Ended but not reaped: a zombie is not alive.
  for (int i = 0; i < 6000 && xdg::process_alive(child); ++i) ::usleep(10'000);
  EXPECT_FALSE(xdg::process_alive(child));
  ::waitpid(child, nullptr, 0);
  // Once reaped, the pid no longer exists, which is a different case from the zombie above and
  // must give the same answer. Pid 0 names no single process for calls such as kill, so it must
  // not count as alive either.
  EXPECT_FALSE(xdg::process_alive(child));
  EXPECT_FALSE(xdg::process_alive(0));

  const auto mine = xdg::user_processes();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), self), 0);  // this process left out
}

// A bare name is searched on PATH and comes back as an absolute path. The file name must still be
// "sh", even on systems where sh is a link to another shell. An unknown or an empty name gives no
// result.
TEST(Programs, FoundOnThePathAndResolved) {
  const auto sh = xdg::find_program("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(fs::path(*sh).is_absolute() && fs::path(*sh).filename() == "sh") << *sh;
  EXPECT_TRUE(xdg::resolve_program("sh"));
  EXPECT_FALSE(xdg::find_program("no-such-program-ulmio"));
  EXPECT_FALSE(xdg::resolve_program(""));
}

}  // namespace
