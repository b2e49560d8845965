#include <signal.h>
#include <sys/stat.h>

#include <future>

#include "fake_brixel_fixture.h"
#include "payload/shaping.h"

namespace {

using namespace browser_test;
namespace browser = ulmio::browser;
using Json = shell::Json;
using namespace std::chrono_literals;

// Folding value and error into one string lets a single comparison check both which of them came
// back and what it holds.
std::string show(const browser::Result& r) {
  return r ? "value: " + r->dump() : "error: " + r.error();
}

// Signal 0 delivers nothing and only tests whether the pid exists. A child that has ended but has
// not been waited for still exists, so true also means that it was reaped.
bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class Runner : public FakeBrixelTest {};

TEST_F(Runner, PassesSessionOptionsEnvironmentAndNoInput) {
  auto r = browser::exec(app(), "click", {"@e1"});
  EXPECT_EQ(show(r), R"(value: {"success":true})");
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].argv, with_leading({"click", "@e1"}));
  EXPECT_EQ(c[0].env, "8000");
  EXPECT_EQ(c[0].input, "");
  EXPECT_TRUE(fs::is_directory(profile()));
  // The slot is empty again once exec has returned, so a later cancel cannot hit a pid that is no
  // longer in use by this command.
  EXPECT_EQ(browser::testing::active_pid(), std::nullopt);
}

TEST_F(Runner, ReadsReportsAndFailureTexts) {
  struct Case {
    const char* script;
    std::string expected;
  };
  // The last cases show what happens to the streams before they are judged. A missing final line
  // feed is added, CR LF becomes LF, and an invalid byte becomes U+FFFD. A child killed by a
  // signal has no exit code and gives None. Members named lifecycle are removed both at the top
  // and inside data.
  const std::vector<Case> cases = {
      {R"(echo loading; echo '{"success": true, "data": {}}'; echo done; exit 0)",
       R"(value: {"data":{},"success":true})"},
      {R"(echo 42; exit 0)", "value: 42"},
      {R"(echo '  word  '; exit 0)", R"(value: {"output":"word"})"},
      {R"(exit 0)", R"(value: {"output":""})"},
      {R"(echo '{"success": false, "error": "Element not found"}'; exit 1)",
       "error: Element not found"},
      {R"(echo '{"error": "", "message": "M"}'; exit 1)", "error: M"},
      {R"(echo '{"error": {"code": 5}}'; exit 1)", R"(error: {"code":5})"},
      {R"(echo '{"error": null, "message": ""}'; echo 'bad thing' >&2; exit 1)",
       "error: brixel click failed (Some(1)): bad thing\n"},
      {R"(exit 3)", "error: brixel click failed (Some(3)): (no output)"},
      {R"(printf 'no newline'; exit 2)", "error: brixel click failed (Some(2)): no newline\n"},
      {R"(printf 'windows\r\n' >&2; exit 2)", "error: brixel click failed (Some(2)): windows\n"},
      {R"(printf 'bad \xff byte\n' >&2; exit 2)",
       "error: brixel click failed (Some(2)): bad \xEF\xBF\xBD byte\n"},
      {R"(kill -9 $$)", "error: brixel click failed (None): (no output)"},
      {R"(echo '{"lifecycle": {"t": 1}, "data": {"lifecycle": 2, "x": 1}}'; exit 0)",
       R"(value: {"data":{"x":1}})"},
  };
  for (const auto& c : cases) {
    behave(c.script);
    EXPECT_EQ(show(browser::exec(app(), "click", {"@e1"})), c.expected) << c.script;
  }
}

TEST_F(Runner, CapsLargeReports) {
  // The child itself produces the 40000 x characters, which puts the report far above the
  // 13000-byte budget. The capped result is marked as truncated and loses its refs.
  behave(
      R"sh(printf '{"success":true,"data":{"snapshot":"%s","refs":{"e1":1}}}\n' "$(head -c 40000 /dev/zero | tr '\0' x)"; exit 0)sh");
  auto r = browser::exec(app(), "snapshot", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_LE(ulmio::payload::json_byte_len(*r), 13000u);
  EXPECT_EQ((*r)["truncated"], true);
  EXPECT_FALSE((*r)["data"].contains("refs"));
}

TEST_F(Runner, FloodOfOutputStillEndsWithTheReport) {
  // About 6 MB come before the report (200000 lines of 31 bytes), far more than a pipe holds. The
  // runner has to read while the child is running, or the child would block, and it must still
  // have the very last line at the end.
  behave(
      R"(yes 'progress line that is not json' | head -n 200000; echo '{"success":true,"n":1}'; exit 0)");
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})), R"(value: {"n":1,"success":true})");
}

TEST_F(Runner, WithoutConfigurationNothingStarts) {
  // This drops the configuration, so exec and base_args must both refuse with the same text.
  browser::testing::reset_state();
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})), "error: BrowserConfig not initialized");
  EXPECT_EQ(browser::base_args().error(), "BrowserConfig not initialized");
  browser::shutdown_blocking(app());
  // Shutdown does not wait for what it starts, so a child started by mistake needs this time to
  // record its call before the list is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Runner, InitKeepsTheFirstConfiguration) {
  FakeApp other(app_options(root_ / "other-data", root_ / "exe"));
  ASSERT_TRUE(browser::init(other));
  // Index 5 of the base arguments is the profile directory. It is still the fixture's own, so the
  // second init reports success but changes nothing.
  EXPECT_EQ(browser::base_args()->at(5), profile().string());
}

TEST_F(Runner, MissingOrUnstartableProgram) {
  fs::remove(root_ / "exe" / "brixel");
  auto r = browser::exec(app(), "click", {"x"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Sidecar not found: ")) << r.error();

  std::ofstream(root_ / "exe" / "brixel") << "#!/bin/sh\n";
  // Without an execute bit the file is found but cannot be started, so the error moves from the
  // lookup to the spawn.
  fs::permissions(root_ / "exe" / "brixel", fs::perms::owner_read);
  r = browser::exec(app(), "click", {"x"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to spawn brixel: ")) << r.error();
}

// brixel is found through the application's helper-program declaration: present beside the
// executable but not declared, it is not found and nothing starts.
TEST_F(Runner, TheHelperDeclarationDecidesWhetherBrixelIsFound) {
  auto options = app_options(root_ / "data", root_ / "exe");
  // The list is replaced with one that names another program, while the assertion below confirms
  // that brixel is still in the exe directory. The refusal can therefore come only from the
  // declaration.
  options.context.helper_programs = {"binaries/vantor"};
  FakeApp undeclared(std::move(options));
  ASSERT_TRUE(fs::exists(root_ / "exe" / "brixel"));
  EXPECT_EQ(show(browser::exec(undeclared, "click", {"x"})),
            "error: Sidecar not found: helper program `brixel` is not declared");
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(shell::helper_program(app(), "brixel"), root_ / "exe" / "brixel");
  EXPECT_EQ(shell::helper_program(app(), "vantor"),
            std::unexpected(std::string("helper program `vantor` is not declared")));
}

// The file "installed" is the script's memory between runs: commands fail with the missing-browser
// phrase until the install has created it. The 0.3 s sleep keeps the install running long enough
// for other commands to fail and queue up behind it. The comparison is with the whole argument
// list, so an install with extra options would not match.
const char* kMissingBrowserUntilInstalled = R"(
if [[ "$*" == "--json install" ]]; then sleep 0.3; touch "$FAKE_BRIXEL_DIR/installed"; echo installed; exit 0; fi
if [[ ! -f "$FAKE_BRIXEL_DIR/installed" ]]; then echo 'Error: Chrome NOT found, run brixel install' >&2; exit 1; fi
echo '{"success":true,"ran":"after install"}'; exit 0
)";

TEST_F(Runner, InstallsOnceThenRunsTheCommandAgain) {
  behave(kMissingBrowserUntilInstalled);
  ::testing::internal::CaptureStderr();
  auto r = browser::exec(app(), "click", {"@e1"});
  const std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(show(r), R"(value: {"ran":"after install","success":true})");
  EXPECT_NE(notice.find("[browser] Chrome not found \xE2\x80\x94 running `brixel install`...\n"),
            std::string::npos);
  auto c = calls();
  // The order is the failing click, the install, then the click again with the same arguments. The
  // install carries neither session nor profile options.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].argv, with_leading({"click", "@e1"}));
  EXPECT_EQ(c[1].argv, (std::vector<std::string>{"--json", "install"}));
  EXPECT_EQ(c[1].env, "8000");
  EXPECT_EQ(c[2].argv, c[0].argv);
  EXPECT_TRUE(browser::testing::install_done());
}

TEST_F(Runner, ConcurrentCommandsShareOneInstall) {
  behave(kMissingBrowserUntilInstalled);
  ::testing::internal::CaptureStderr();
  // The captured stderr is ended only after every future has been read, so no command is still
  // writing its notice at that point.
  std::vector<std::future<browser::Result>> runs;
  for (int i = 0; i < 3; ++i)
    runs.push_back(
        std::async(std::launch::async, [&] { return browser::exec(app(), "press", {"Enter"}); }));
  for (auto& f : runs) EXPECT_EQ(show(f.get()), R"(value: {"ran":"after install","success":true})");
  ::testing::internal::GetCapturedStderr();
  int installs = 0;
  // The comparison binds tighter than the addition, so each matching call adds one.
  for (const auto& c : calls()) installs += c.argv == std::vector<std::string>{"--json", "install"};
  EXPECT_EQ(installs, 1);
  // The total holds only if all three commands have failed before the install ends; one that
  // started later would succeed at once and add a single call.
  EXPECT_EQ(calls().size(), 7u);  // three failing runs, one install, three reruns
}

TEST_F(Runner, SuccessfulOutputMentioningChromeDoesNotInstall) {
  // The phrase counts only when the run fails. With exit code 0 it is ordinary output.
  behave(R"(echo 'chrome not found'; exit 0)");
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})), R"(value: {"output":"chrome not found"})");
  EXPECT_EQ(calls().size(), 1u);
  EXPECT_FALSE(browser::testing::install_done());
}

TEST_F(Runner, FailedInstallIsNotRepeated) {
  behave(R"(
if [[ "$*" == "--json install" ]]; then echo 'partial'; echo 'disk full' >&2; exit 1; fi
echo 'no chrome installed' >&2; exit 1
)");
  ::testing::internal::CaptureStderr();
  // The error is that of the install, taken from stderr rather than from the stdout text
  // "partial", and the click is not run again.
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})),
            "error: brixel install failed (Some(1)): disk full\n");
  // The flag records that an install ran to its end, not that it worked.
  EXPECT_TRUE(browser::testing::install_done());
  // The next command meets the missing browser again: notice, no install, one more run.
  auto r = browser::exec(app(), "click", {"x"});
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(show(r), "error: brixel click failed (Some(1)): no chrome installed\n");
  // The search resumes one character past each hit, so every notice is counted once: one for each
  // of the two commands.
  std::size_t count = 0;
  for (std::size_t at = notices.find("[browser]"); at != std::string::npos;
       at = notices.find("[browser]", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(calls().size(), 4u);  // click, install | click, click
}

TEST_F(Runner, DeadlineKillsTheChild) {
  // The child never ends on its own, however soon or late it starts: only the deadline ends it.
  behave(R"(exec sleep 30)");
  // Only the wait is shortened. The error text below still names 45 s, so it does not follow the
  // deadline set here.
  browser::testing::set_deadline(300ms);
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})),
            "error: brixel command timed out after 45s");
  // A child killed very early may not have recorded its call, so the loop checks whichever pids
  // are there and does not demand one.
  for (const auto& c : calls()) EXPECT_TRUE(process_gone(c.pid));
  EXPECT_EQ(browser::testing::active_pid(), std::nullopt);
}

TEST_F(Runner, InstallPastItsDeadlineLeavesTheFlagUnset) {
  behave(R"(
if [[ "$*" == "--json install" ]]; then exec sleep 30; fi
echo 'chrome not found' >&2; exit 1
)");
  // The second argument selects the install's deadline, so the click before it keeps its normal
  // time and can fail with the phrase that triggers the install.
  browser::testing::set_deadline(300ms, browser::kInstallTimeoutSecs);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(show(browser::exec(app(), "click", {"x"})),
            "error: brixel command timed out after 600s");
  ::testing::internal::GetCapturedStderr();
  // An install cut off by its deadline does not count as done, unlike one that ended with a
  // failure.
  EXPECT_FALSE(browser::testing::install_done());
}

TEST_F(Runner, CancelKillsOnlyTheMostRecentChild) {
  // exec replaces the shell with sleep under the same pid, so killing that pid ends the sleep
  // itself.
  behave(R"(exec sleep 30)");
  auto first = std::async(std::launch::async, [&] { return browser::exec(app(), "click", {"a"}); });
  // Waiting for the first call before starting the second fixes the order: c[0] is the child for
  // "a", and the child for "b" is the most recent.
  auto c = wait_for_calls(1);
  ASSERT_EQ(c.size(), 1u);
  auto second =
      std::async(std::launch::async, [&] { return browser::exec(app(), "click", {"b"}); });
  c = wait_for_calls(2);
  ASSERT_EQ(c.size(), 2u);
  // The slot names the second child once it has been spawned.
  while (browser::testing::active_pid() != c[1].pid) std::this_thread::sleep_for(10ms);

  auto cancelled = browser::browser_cancel_active(app());
  EXPECT_EQ(show(cancelled), R"(value: {"cancelled":true,"success":true})");
  EXPECT_EQ(show(second.get()), "error: brixel click failed (None): (no output)");
  // The future was read first, so exec has returned and its child has been reaped; before that the
  // pid could still exist.
  EXPECT_TRUE(process_gone(c[1].pid));
  EXPECT_FALSE(process_gone(c[0].pid));
  // Cancelling emptied the slot without putting the first child back, so there is nothing left to
  // cancel although that child still runs. The test has to kill it by hand.
  EXPECT_EQ(show(browser::browser_cancel_active(app())),
            R"(value: {"cancelled":false,"success":true})");
  ::kill(c[0].pid, SIGKILL);
  EXPECT_EQ(show(first.get()), "error: brixel click failed (None): (no output)");
  EXPECT_EQ(browser::testing::active_pid(), std::nullopt);
}

TEST_F(Runner, ALaterChildEndingFirstEmptiesTheSlot) {
  // The last argument chooses the behaviour: "slow" sleeps, anything else answers at once.
  behave(R"sh(if [[ "${@: -1}" == slow ]]; then exec sleep 30; fi; echo '{"fast":true}')sh");
  auto slow =
      std::async(std::launch::async, [&] { return browser::exec(app(), "click", {"slow"}); });
  auto c = wait_for_calls(1);
  ASSERT_EQ(c.size(), 1u);
  // This runs on the test's own thread while the slow child sleeps. Its end empties the slot
  // instead of handing it back to the older child, so the cancel below reports false and leaves
  // the slow child alive.
  EXPECT_EQ(show(browser::exec(app(), "click", {"fast"})), R"(value: {"fast":true})");
  EXPECT_EQ(browser::testing::active_pid(), std::nullopt);
  EXPECT_EQ(show(browser::browser_cancel_active(app())),
            R"(value: {"cancelled":false,"success":true})");
  EXPECT_FALSE(process_gone(c[0].pid));
  ::kill(c[0].pid, SIGKILL);
  EXPECT_EQ(show(slow.get()), "error: brixel click failed (None): (no output)");
}

TEST_F(Runner, ShutdownStartsTheCloseAndDoesNotWait) {
  // The close runs until the test lets it end: shutdown returning first shows it does not wait.
  behave(R"(while [[ ! -e "$FAKE_BRIXEL_DIR/release" ]]; do sleep 0.05; done; exit 0)");
  browser::shutdown_blocking(app());
  auto c = wait_for_calls(1);
  // The release comes before the assertions because a failed ASSERT leaves the test at once, and
  // the script would then loop on.
  std::ofstream(control() / "release").close();
  ASSERT_EQ(c.size(), 1u);
  // The close carries session and profile but no --json, and it runs without the environment value
  // that exec sets.
  EXPECT_EQ(c[0].argv, (std::vector<std::string>{"--session", "ulmio-main", "--profile",
                                                 profile().string(), "close"}));
  EXPECT_EQ(c[0].env, "unset");
}

TEST_F(Runner, ShutdownWithoutProgramIsSilent) {
  fs::remove(root_ / "exe" / "brixel");
  ::testing::internal::CaptureStderr();
  browser::shutdown_blocking(app());
  // With no program to start, shutdown gives up without printing anything.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
