// The vantor runner against a scripted fake vantor: report choice, failure
// texts, deadline, cancel, and the active-helper slot.
#include <future>

#include "fake_vantor_fixture.h"

namespace {

using namespace computer_test;
namespace computer = ulmio::computer;
using namespace std::chrono_literals;

class ComputerRunner : public FakeVantorTest {
 protected:
  // Blocks until the helper has ended, so tests that need two helpers at once call it through
  // std::async.
  computer::Result run(std::vector<std::string> line, std::uint64_t secs = 20) {
    return computer::run(app(), std::move(line), secs);
  }
  // Scripts touch files in the control folder to tell the test how far they have got.
  bool marker(const std::string& name) const { return fs::exists(control() / name); }
};

// The last output line that parses as JSON decides, whatever the exit code. Only a boolean false
// in `success` makes it an error; the string "false" is passed on as a value. Without a JSON line
// the error is built from the exit code and the last three lines of stderr.
TEST_F(ComputerRunner, ReportsAndFailureTexts) {
  struct Case {
    const char* script;
    std::string expected;
  };
  // The printf case shows that a later `null`, spaces and line endings aside, wins over an earlier
  // object. Blank stderr lines keep their place, an invalid byte becomes U+FFFD, and a helper
  // ended by a signal has no exit code, shown as None.
  const std::vector<Case> cases = {
      {R"(echo 'starting up'; echo '{"success":true,"pid":5}'; echo 'bye'; exit 0)",
       R"(value: {"pid":5,"success":true})"},
      {R"(echo '{"success":false,"error":"no running application with pid 9"}'; exit 1)",
       "error: no running application with pid 9"},
      {R"(echo '{"success":false,"error":""}'; exit 1)", "error: "},
      {R"(echo '{"success":false}'; exit 1)", "error: unknown sidecar error"},
      {R"(echo '{"success":false,"error":7}'; exit 1)", "error: unknown sidecar error"},
      {R"(echo '{"success":"false"}'; exit 0)", R"(value: {"success":"false"})"},
      {R"(echo '{"success":true}'; exit 3)", R"(value: {"success":true})"},
      {R"(echo 42)", "value: 42"},
      {R"(printf '{"a":1}\r\n  null  \r\n\n')", "value: null"},
      {R"(exit 0)", "error: vantor failed (exit Some(0)): (no output)"},
      {R"(for i in 1 2 3 4 5; do echo "line $i" >&2; done; echo 'not json'; exit 2)",
       "error: vantor failed (exit Some(2)): line 3 | line 4 | line 5"},
      {R"(printf 'a\n\nb\n' >&2; exit 1)", "error: vantor failed (exit Some(1)): a |  | b"},
      {R"(printf 'bad \xff\n' >&2; exit 1)",
       "error: vantor failed (exit Some(1)): bad \xEF\xBF\xBD"},
      {R"(echo 'dying' >&2; kill -9 $$)", "error: vantor failed (exit None): dying"},
  };
  for (const auto& c : cases) {
    behave(c.script);
    EXPECT_EQ(show(run({"traverse", "1"})), c.expected) << c.script;
    // The slot must be empty after each run, failed or not, or a later cancel would aim at a
    // process that has already ended.
    EXPECT_EQ(computer::testing::active_sidecar_pid(), std::nullopt);
  }
}

TEST_F(ComputerRunner, PassesEachArgumentAsItIsAndNoInput) {
  behave(R"(read -t 5 line; echo "{\"stdin\":\"$line\",\"eof\":$?}")");
  auto r = run({"type", "12", "a b; $(rm -rf /) \"q\"", ""});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["stdin"], "");
  EXPECT_EQ((*r)["eof"], 1);  // end of file at once, not the read's time-out
  // The recorded arguments are split at NUL bytes, so spaces, quotes and the empty last argument
  // show up exactly as they were passed.
  EXPECT_EQ(last_call(), (std::vector<std::string>{"type", "12", "a b; $(rm -rf /) \"q\"", ""}));
}

TEST_F(ComputerRunner, MissingHelper) {
  // SetUp puts a fresh copy in place for each test, so removing it here affects no other test.
  fs::remove(exe_dir() / "vantor");
  auto r = run({"traverse", "1"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Sidecar not found: " + (exe_dir() / "vantor").string() +
                           ": No such file or directory");
}

TEST_F(ComputerRunner, HangingHelperIsKilledAtTheDeadline) {
  // `exec` keeps the process id, so the id written by `$$` is that of the sleeping process itself.
  behave(R"(echo $$ > "$FAKE_VANTOR_DIR/hung.pid"; exec sleep 600)");
  // The override shortens the real wait to 300 ms, while the error text still quotes the 30
  // seconds asked for.
  computer::testing::set_deadline(300ms);
  auto r = run({"traverse", "1"}, 30);
  EXPECT_EQ(show(r), "error: vantor timed out after 30s");
  EXPECT_EQ(computer::testing::active_sidecar_pid(), std::nullopt);
  // The kill may come before the script has written its id; then there is no process to look up.
  if (marker("hung.pid")) {
    const int pid = std::stoi(read_file(control() / "hung.pid"));
    EXPECT_TRUE(process_gone(pid));
  }
}

TEST_F(ComputerRunner, CancelKillsOnlyTheNewestHelper) {
  // Helper "a" runs until released; helper "b" hangs until it is killed.
  behave(R"(
case "$1" in
  a) touch "$FAKE_VANTOR_DIR/a.started"
     while [ ! -e "$FAKE_VANTOR_DIR/a.release" ]; do sleep 0.02; done
     echo '{"success":true,"who":"a"}' ;;
  b) echo 'b is busy' >&2; touch "$FAKE_VANTOR_DIR/b.started"; exec sleep 600 ;;
esac)");
  auto first = std::async(std::launch::async, [&] { return run({"a"}); });
  // Helper "a" must be running before "b" starts, otherwise the pid read next might not belong to
  // "a".
  ASSERT_TRUE(wait_for([&] { return marker("a.started"); }));
  const auto pid_a = computer::testing::active_sidecar_pid();
  ASSERT_TRUE(pid_a);
  auto second = std::async(std::launch::async, [&] { return run({"b"}); });
  // Both conditions are needed: the marker shows that the script of "b" is under way, the changed
  // pid that the slot now holds "b".
  ASSERT_TRUE(wait_for(
      [&] { return marker("b.started") && computer::testing::active_sidecar_pid() != pid_a; }));
  const auto pid_b = computer::testing::active_sidecar_pid();

  // Plants a snapshot and a current pid, so the checks after the cancel can tell which of the two
  // it clears.
  computer::replace_snapshot(computer::make_snapshot({true, {}, "App", false, {}}, 4));
  computer::set_current_pid(4);
  EXPECT_EQ(computer::computer_cancel_active()->dump(), R"({"cancelled":true,"success":true})");
  // get() waits for the run to return, so the process check after it does not race with the kill.
  // What "b" wrote to stderr before it died still reaches the error text.
  EXPECT_EQ(show(second.get()), "error: vantor failed (exit None): b is busy");
  EXPECT_TRUE(process_gone(*pid_b));
  EXPECT_EQ(computer::cached_snapshot(), nullptr);
  EXPECT_EQ(computer::testing::current_pid(),
            4);  // the current target survives a cancel

  // The older helper still runs and ends normally; the slot stays empty.
  EXPECT_FALSE(process_gone(*pid_a));
  // The slot holds one pid and does not fall back to the older helper: with "b" gone, a second
  // cancel finds nothing, though "a" is still running.
  EXPECT_EQ(computer::computer_cancel_active()->dump(), R"({"cancelled":false,"success":true})");
  // Opening the stream creates the file, which is all the loop in "a" waits for.
  std::ofstream(control() / "a.release") << "";
  EXPECT_EQ(show(first.get()), R"(value: {"success":true,"who":"a"})");
  EXPECT_EQ(computer::testing::active_sidecar_pid(), std::nullopt);
}

// A run that ends may clear the slot only while it still holds that run's own pid. Otherwise "a",
// ending first, would wipe the pid of "b" and leave it out of reach of a cancel.
TEST_F(ComputerRunner, AnEarlierRunEndingLaterLeavesTheNewerPid) {
  behave(R"(
case "$1" in
  a) touch "$FAKE_VANTOR_DIR/a.started"
     while [ ! -e "$FAKE_VANTOR_DIR/a.release" ]; do sleep 0.02; done; echo 1 ;;
  b) touch "$FAKE_VANTOR_DIR/b.started"
     while [ ! -e "$FAKE_VANTOR_DIR/b.release" ]; do sleep 0.02; done; echo 2 ;;
esac)");
  auto first = std::async(std::launch::async, [&] { return run({"a"}); });
  ASSERT_TRUE(wait_for([&] { return marker("a.started"); }));
  const auto pid_a = computer::testing::active_sidecar_pid();
  auto second = std::async(std::launch::async, [&] { return run({"b"}); });
  ASSERT_TRUE(wait_for(
      [&] { return marker("b.started") && computer::testing::active_sidecar_pid() != pid_a; }));
  const auto pid_b = computer::testing::active_sidecar_pid();
  std::ofstream(control() / "a.release") << "";
  EXPECT_EQ(show(first.get()), "value: 1");
  // "a" has ended, but the slot still names "b"; it empties only when "b" ends too.
  EXPECT_EQ(computer::testing::active_sidecar_pid(), pid_b);
  std::ofstream(control() / "b.release") << "";
  EXPECT_EQ(show(second.get()), "value: 2");
  EXPECT_EQ(computer::testing::active_sidecar_pid(), std::nullopt);
}

TEST_F(ComputerRunner, ResolvePid) {
  EXPECT_EQ(computer::resolve_pid(std::nullopt).error(),
            "no target app yet \xE2\x80\x94 call open_app first (or pass pid)");
  EXPECT_EQ(computer::resolve_pid(12).value(), 12);
  // Resolving an explicit pid does not make it the current target.
  EXPECT_EQ(computer::testing::current_pid(), std::nullopt);
  computer::set_current_pid(30);
  EXPECT_EQ(computer::resolve_pid(std::nullopt).value(), 30);
  // A pid that is given but not positive is an error; it does not fall back to the current target,
  // 30 here.
  EXPECT_EQ(computer::resolve_pid(0).error(), "pid must be positive");
  EXPECT_EQ(computer::resolve_pid(-4).error(), "pid must be positive");
}

}  // namespace
