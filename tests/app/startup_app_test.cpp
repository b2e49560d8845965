// The real ulmio-app under a throwaway X server: start-up assembles every real plugin and the
// compiled-in context, opens the window "main" titled "Ulmio", and ends cleanly on request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool have(const char* program) { return ::access(program, X_OK) == 0; }

TEST(UlmioApp, StartsWithItsMainWindowAndExitsCleanly) {
  if (!have("/usr/bin/xvfb-run") || !have("/usr/bin/dbus-run-session") ||
      !have("/usr/bin/xwininfo"))
    GTEST_SKIP() << "needs xvfb-run, dbus-run-session and xwininfo";
  const fs::path app = fs::path(ULMIO_BIN_DIR) / "ulmio-app";
  ASSERT_TRUE(fs::exists(app)) << app;
  const fs::path home = fs::path(ULMIO_TEST_BINARY_DIR) / "startup_app_home";
  fs::remove_all(home);
  fs::create_directories(home);

  // Wait for the window (or for the app to end without one), report how many windows carry the
  // title, then ask the app to end. A busy machine may take long to start it: the wait ends on
  // either event, not on a clock; the test's own bound is the last resort.
  const std::string script =
      "'" + app.string() + "' 2>'" + (home / "stderr.txt").string() +
      "' & pid=$!\n"
      "while kill -0 $pid 2>/dev/null; do\n"
      "  xwininfo -root -tree | grep -q '\"Ulmio\"' && break; sleep 0.1; done\n"
      "echo windows=$(xwininfo -root -tree | grep -c '\"Ulmio\"')\n"
      "kill -TERM $pid; wait $pid; echo status=$?\n";
  desktop::SpawnOptions options;
  // -noreset: the polling xwininfo is at times the server's only client, and the reset after it
  // leaves would refuse the app's connection if it came at that moment.
  options.argv = {"dbus-run-session",
                  "--",
                  "xvfb-run",
                  "-a",
                  "-s",
                  "-screen 0 1280x1024x24 -noreset",
                  "sh",
                  "-c",
                  script};
  options.env_add = {{"HOME", home.string()},
                     {"XDG_DATA_HOME", (home / "data").string()},
                     {"XDG_CONFIG_HOME", (home / "config").string()}};
  auto child = desktop::ChildProcess::spawn(options);
  ASSERT_TRUE(child) << child.error();
  auto result = (*child)->wait(std::chrono::steady_clock::now() + 240s);
  std::ostringstream app_stderr;
  app_stderr << std::ifstream(home / "stderr.txt").rdbuf();
  ASSERT_EQ(result.termination, desktop::Termination::exited) << result.stderr_text;
  EXPECT_NE(result.stdout_text.find("windows=1\n"), std::string::npos)
      << result.stdout_text << "the app printed:\n"
      << app_stderr.str();
  EXPECT_NE(result.stdout_text.find("status=0\n"), std::string::npos)
      << result.stdout_text << "the app printed:\n"
      << app_stderr.str();
}

}  // namespace
