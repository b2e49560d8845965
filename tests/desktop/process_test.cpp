/*
 * Drives child processes through real shell commands and checks what comes back: how they ended,
 * their output, and that no process is left behind. Most tests start a command with spawn_sh or
 * ChildProcess::spawn, then call wait with a deadline, which feeds standard input, collects both
 * output streams and reaps the child. Others end the child from outside, by kill, kill_child, a
 * signal or the destructor, and check which ending is reported. The last test covers
 * spawn_detached, which hands back a pid and no object to wait on.
 */
#include "desktop/process.h"

#include "base/own_environment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the script under /bin/sh and returns null after a recorded failure. The error() call is
// reached just when the expectation fails, since gtest evaluates the streamed text in that case
// alone.
std::unique_ptr<desktop::ChildProcess> spawn_sh(
    const std::string& script, std::optional<std::string> input = std::nullopt,
    std::vector<std::pair<std::string, std::string>> env = {}) {
  desktop::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.stdin_data = std::move(input);
  options.env_add = std::move(env);
  auto child = desktop::ChildProcess::spawn(std::move(options));
  EXPECT_TRUE(child.has_value()) << child.error();
  return child ? std::move(*child) : nullptr;
}

// Signal 0 delivers nothing and merely checks the pid. A zombie still exists by this test, so
// false for a former child means it was reaped as well.
bool process_exists(int pid) { return ::kill(pid, 0) == 0; }

// Lines handed to the callbacks lose their "\n" or "\r\n", while stdout_text keeps the bytes as
// they came. The last piece has no newline and must still arrive as a line.
TEST(ChildProcess, ReportsExitStatusOutputLinesAndEnvironment) {
  auto child = spawn_sh("echo one; printf 'two\\r\\n'; echo err >&2; printf \"$EXTRA\"; exit 3", {},
                        {{"EXTRA", "tail-without-newline"}});
  std::vector<std::string> out_lines, err_lines;
  auto result = child->wait(
      Clock::now() + 10s, [&](const std::string& l) { out_lines.push_back(l); },
      [&](const std::string& l) { err_lines.push_back(l); });
  EXPECT_EQ(result.termination, desktop::Termination::exited);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(out_lines, (std::vector<std::string>{"one", "two", "tail-without-newline"}));
  EXPECT_EQ(err_lines, std::vector<std::string>{"err"});
  EXPECT_EQ(result.stdout_text, "one\ntwo\r\ntail-without-newline");
  EXPECT_EQ(result.stderr_text, "err\n");
}

TEST(ChildProcess, LeavesOutWhatWasSetForTheEngineOnlyUnlessAskedFor) {
  base::set_for_own_processes("ULMIO_TEST_ENGINE_ONLY", "ours");
  // The shell form ${NAME-unset} prints "unset" for a missing variable but an empty line for an
  // empty one, so the test tells removal from blanking.
  auto child = spawn_sh("echo \"${ULMIO_TEST_ENGINE_ONLY-unset}\"");
  auto asked = spawn_sh("echo \"${ULMIO_TEST_ENGINE_ONLY-unset}\"", {},
                        {{"ULMIO_TEST_ENGINE_ONLY", "given"}});
  EXPECT_EQ(child->wait(Clock::now() + 60s).stdout_text, "unset\n");
  EXPECT_EQ(asked->wait(Clock::now() + 60s).stdout_text, "given\n");
  ::unsetenv("ULMIO_TEST_ENGINE_ONLY");
}

TEST(ChildProcess, WritesLargeStdinWhileReadingLargeOutput) {
  // Both directions exceed the pipe buffers: writing all input before reading would deadlock.
  std::string input;
  // The text comes to 208,890 bytes: 6 per line for "line " and the newline, 120,000 in total,
  // plus 88,890 digits. A Linux pipe holds 65,536 bytes by default.
  for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\n";
  auto child = spawn_sh(
      "cat; cat /dev/null; i=0; while [ $i -lt 3 ]; do cat /proc/self/status >&2; i=$((i+1)); done",
      input);
  std::size_t lines = 0;
  auto result = child->wait(Clock::now() + 30s, [&](const std::string&) { ++lines; });
  EXPECT_EQ(result.termination, desktop::Termination::exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_text, input);
  // The callback runs per line, not per chunk read, so the count must match however the data was
  // split.
  EXPECT_EQ(lines, 20000u);
}

TEST(ChildProcess, FloodingChildIsReadToTheEndAndCappedOutputKeepsDraining) {
  desktop::SpawnOptions options;
  options.argv = {"/bin/sh", "-c", "head -c 5000000 /dev/zero | tr '\\0' 'x'; echo; echo done >&2"};
  // The limit applies to what is kept, not to what is read. If reading stopped at 1000 bytes, tr
  // would block on a full pipe and the shell would not get to its last echo. The full "done" shows
  // that standard error is not cut by what standard output used up.
  options.max_output_bytes = 1000;
  auto child = desktop::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error();
  auto result = (*child)->wait(Clock::now() + 30s);
  EXPECT_EQ(result.termination, desktop::Termination::exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_text, std::string(1000, 'x'));
  EXPECT_EQ(result.stderr_text, "done\n");
}

TEST(ChildProcess, ChildThatIgnoresStdinDoesNotBlockTheWriter) {
  // The child exits without reading: the writer sees EPIPE (not SIGPIPE) and the run ends.
  std::string input(4 << 20, 'a');
  // Closing descriptor 0 leaves the pipe without a reader while 4 MiB are still to be written. The
  // short sleep keeps the child alive through the failed write, and "finished" shows that output
  // is still collected afterwards.
  auto child = spawn_sh("exec 0<&-; echo started; sleep 0.2; echo finished", input);
  auto result = child->wait(Clock::now() + 10s);
  EXPECT_EQ(result.termination, desktop::Termination::exited);
  EXPECT_EQ(result.stdout_text, "started\nfinished\n");
}

TEST(ChildProcess, ChildThatNeverReadsStdinAndSleepsIsKilledAtTheDeadline) {
  std::string input(4 << 20, 'a');
  auto child = spawn_sh("echo before; sleep 30", input);
  int pid = child->pid();
  auto start = Clock::now();
  // The input cannot fit into the pipe, so the writer is still busy when the 500 ms run out. The
  // 10 s bound below lies well under the child's 30 s sleep: a slow machine passes, waiting for
  // the sleep does not.
  auto result = child->wait(start + 500ms);
  EXPECT_EQ(result.termination, desktop::Termination::timed_out);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(result.stdout_text, "before\n");
  EXPECT_LT(Clock::now() - start, 10s);
  // Reaped: no zombie left under that pid.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(ChildProcess, GrandchildHoldingThePipesDoesNotHoldTheResult) {
  // The shell exits at once; its background sleep keeps stdout and stderr open for 30 s.
  auto child = spawn_sh("sleep 30 & echo $!; echo '{\"ok\":true}'; exit 0");
  auto start = Clock::now();
  auto result = child->wait(start + 20s);
  EXPECT_EQ(result.termination, desktop::Termination::exited);
  EXPECT_EQ(result.exit_code, 0);
  auto first_line_end = result.stdout_text.find('\n');
  ASSERT_NE(first_line_end, std::string::npos);
  int grandchild = std::stoi(result.stdout_text.substr(0, first_line_end));
  EXPECT_EQ(result.stdout_text.substr(first_line_end + 1), "{\"ok\":true}\n");
  EXPECT_LT(Clock::now() - start, 10s);
  ::kill(grandchild, SIGKILL);
}

TEST(ChildProcess, KillFromAnotherThreadEndsTheWaitAsKilled) {
  auto child = spawn_sh("echo ready; exec sleep 30");
  std::thread killer;
  auto result = child->wait(Clock::now() + 20s, [&](const std::string& line) {
    // Starting the thread from the output callback ensures that the child runs and wait is in
    // progress when the kill arrives. The thread uses child by reference, so it is joined before
    // child goes out of scope.
    if (line == "ready") killer = std::thread([&] { EXPECT_TRUE(child->kill()); });
  });
  killer.join();
  // An end brought about through kill() is reported apart from a signal sent by someone else,
  // which the next test expects as signaled.
  EXPECT_EQ(result.termination, desktop::Termination::killed);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(child->kill());  // reaped: a no-op
}

TEST(ChildProcess, SignalFromOutsideIsReportedAsSignaled) {
  // $$ is the shell's own pid, so the signal hits the very process being waited for without
  // passing through kill().
  auto child = spawn_sh("kill -TERM $$; sleep 5");
  auto result = child->wait(Clock::now() + 20s);
  EXPECT_EQ(result.termination, desktop::Termination::signaled);
  EXPECT_EQ(result.signal, SIGTERM);
}

TEST(ChildProcess, KillChildOnlyReachesLiveChildrenOfThisProcess) {
  auto child = spawn_sh("exec sleep 30");
  int pid = child->pid();
  // The call has just the pid, yet the ending is reported as killed, the same as for the method on
  // the object.
  EXPECT_TRUE(desktop::kill_child(pid));
  auto result = child->wait(Clock::now() + 20s);
  EXPECT_EQ(result.termination, desktop::Termination::killed);

  // After the reap the pid is no longer ours: even if the system hands it to another
  // process, kill_child must not touch it.
  EXPECT_FALSE(desktop::kill_child(pid));
  EXPECT_FALSE(desktop::kill_child(1));
  EXPECT_FALSE(desktop::kill_child(::getpid()));
}

TEST(ChildProcess, KillChildIgnoresAReusedPid) {
  // Reap a child of ours, then have the kernel hand its pid to a process the facility did
  // not start (ns_last_pid needs root; without it the stranger simply gets another pid).
  auto child = spawn_sh("exit 0");
  int old_pid = child->pid();
  child->wait(Clock::now() + 10s);
  pid_t stranger = -1;
  // Another process may take the pid between the write and the fork, hence up to 20 tries. The
  // previous stranger is killed and reaped first, so at most one is left after the loop.
  for (int attempt = 0; attempt < 20 && stranger != old_pid; ++attempt) {
    if (stranger > 0) {
      ::kill(stranger, SIGKILL);
      ::waitpid(stranger, nullptr, 0);
    }
    // The kernel hands out the pid after the last one used, so writing old_pid - 1 offers old_pid
    // to the next fork if it is free.
    if (std::ofstream last("/proc/sys/kernel/ns_last_pid"); last) last << old_pid - 1;
    stranger = ::fork();
    if (stranger == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  if (stranger != old_pid) std::cerr << "note: pid " << old_pid << " could not be reused\n";
  EXPECT_FALSE(desktop::kill_child(old_pid));
  // The stranger is a child of this process as far as the kernel knows, but was forked directly.
  // Being a child is therefore not enough: the pid must belong to a process started through
  // ChildProcess. This holds whether or not the old pid was reused.
  EXPECT_FALSE(desktop::kill_child(stranger));
  EXPECT_TRUE(process_exists(stranger));
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
}

TEST(ChildProcess, DestroyingARunningChildKillsAndReapsIt) {
  int pid;
  {
    auto child = spawn_sh("exec sleep 30");
    pid = child->pid();
    EXPECT_TRUE(process_exists(pid));
  }
  // 0 would mean a child still running and the pid itself a zombie collected just now; -1 says
  // that there is no such child.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // not our child any more: reaped
  EXPECT_FALSE(process_exists(pid));
}

// A program that cannot be started has to fail in spawn itself, not show up later as an odd exit
// status from wait.
TEST(ChildProcess, SpawnFailuresAreErrors) {
  desktop::SpawnOptions missing;
  missing.argv = {"/nonexistent/helper"};
  auto r1 = desktop::ChildProcess::spawn(missing);
  ASSERT_FALSE(r1);
  EXPECT_NE(r1.error().find("No such file or directory"), std::string::npos) << r1.error();

  desktop::SpawnOptions not_on_path;
  not_on_path.argv = {"surely-no-such-program-here"};
  EXPECT_FALSE(desktop::ChildProcess::spawn(not_on_path));

  desktop::SpawnOptions bad_dir;
  bad_dir.argv = {"/bin/true"};
  // The program exists, so the folder alone can be the cause of the failure.
  bad_dir.working_dir = "/nonexistent-dir";
  EXPECT_FALSE(desktop::ChildProcess::spawn(bad_dir));

  // With no options there is no program name to run.
  EXPECT_FALSE(desktop::ChildProcess::spawn({}));
}

TEST(ChildProcess, ProgramIsFoundOnPathAndRunsInItsWorkingDirectory) {
  desktop::SpawnOptions options;
  options.argv = {"pwd"};
  options.working_dir = "/";
  auto child = desktop::ChildProcess::spawn(options);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ((*child)->wait(Clock::now() + 10s).stdout_text, "/\n");
}

TEST(ChildProcess, HelperStartsWithDefaultSignalsAndOnlyItsOwnDescriptors) {
  // We ignore SIGPIPE ourselves and a caller's thread may block signals; the helper must
  // inherit neither, nor a descriptor some other part of the program opened without O_CLOEXEC.
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // F_DUPFD picks the lowest free descriptor from 50 up and leaves close-on-exec off, so a plain
  // fork and exec would pass it on.
  const int stray = ::fcntl(null_fd, F_DUPFD, 50);  // above what `ls` itself opens
  ::close(null_fd);
  ASSERT_GE(stray, 50);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  // Run directly, not under a shell, which may clear its signal mask on start.
  auto run = [](std::vector<std::string> argv) {
    desktop::SpawnOptions options;
    options.argv = std::move(argv);
    auto child = desktop::ChildProcess::spawn(std::move(options));
    EXPECT_TRUE(child) << child.error();
    return child ? (*child)->wait(Clock::now() + 10s).stdout_text : std::string();
  };
  // grep reads its own status through /proc/self, so the masks shown are those the helper was
  // started with.
  const auto status = run({"grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"});
  const auto listing = run({"ls", "/proc/self/fd"});
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(stray);

  // A missing field yields a value with every bit set, which makes both mask checks below fail
  // instead of passing on absent data.
  auto mask = [&](const std::string& name) {
    const auto at = status.find(name + ":");
    EXPECT_NE(at, std::string::npos) << status;
    return at == std::string::npos ? ~0ull
                                   : std::stoull(status.substr(at + name.size() + 1), nullptr, 16);
  };
  // Signal n sits at bit n - 1: SIGPIPE is 13, so the bit is 0x1000.
  EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  // Had the blocked set been inherited, SIGTERM (15) and SIGUSR1 (10) would show as 0x4200.
  EXPECT_EQ(mask("SigBlk"), 0u);
  std::istringstream fds(listing);
  std::vector<int> open_fds;
  for (int fd; fds >> fd;) open_fds.push_back(fd);
  EXPECT_EQ(std::count(open_fds.begin(), open_fds.end(), stray), 0) << listing;
  // ls also lists the descriptor it holds on the folder itself, so the test counts the three
  // standard ones and looks for the stray one instead of comparing the whole list.
  EXPECT_EQ(std::count_if(open_fds.begin(), open_fds.end(), [](int fd) { return fd <= 2; }), 3);
}

TEST(SpawnDetached, RunsInANewSessionWithNullStdioAndIsReaped) {
  std::string marker = std::string(ULMIO_TEST_BINARY_DIR) + "/detached_marker";
  // A marker from an earlier run would end the wait below at once with stale contents.
  std::remove(marker.c_str());
  // The script writes under a temporary name and renames it at the end, so the marker appears
  // complete. Descriptor 1 points to that file meanwhile, which is why 0 and 2 are the ones looked
  // up.
  auto pid = desktop::spawn_detached(
      {"/bin/sh", "-c",
       "{ ps -o sid= -p $$; readlink /proc/$$/fd/0; readlink /proc/$$/fd/2; } > '" + marker +
           ".tmp'; mv '" + marker + ".tmp' '" + marker + "'"});
  ASSERT_TRUE(pid) << pid.error();
  // One deadline serves both waits, for the marker and for the pid to disappear.
  auto deadline = Clock::now() + 2min;
  while (Clock::now() < deadline && ::access(marker.c_str(), F_OK) != 0)
    std::this_thread::sleep_for(10ms);
  std::ifstream in(marker);
  std::string sid, fd0, fd1;
  in >> sid >> fd0 >> fd1;
  EXPECT_EQ(std::stoi(sid), *pid);  // session leader
  EXPECT_EQ(fd0, "/dev/null");
  EXPECT_EQ(fd1, "/dev/null");
  // Reaped in the background: the pid disappears instead of staying a zombie.
  while (Clock::now() < deadline && process_exists(*pid)) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process_exists(*pid));
  // A program that does not exist is reported to the caller even though nobody waits for a
  // detached process.
  EXPECT_FALSE(desktop::spawn_detached({"/nonexistent/app"}));
}

}  // namespace
