#pragma once
// Child processes of helper programs: spawn with argv, read output while writing stdin, all
// under the caller's deadline; kill through a pidfd so that a reused pid is never hit.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

struct SpawnOptions {
  std::vector<std::string> argv;                             // argv[0] is the program path
  std::vector<std::pair<std::string, std::string>> env_add;  // added to the inherited environment
  std::optional<std::string> stdin_data;  // written while output is read; stdin is closed after
                                          // (or at once when absent)
  std::optional<std::string> working_dir;
  // Output beyond this many bytes per stream is discarded (the reader keeps draining).
  std::size_t max_output_bytes = 64u << 20;
};

enum class Termination { exited, signaled, timed_out, killed };

struct ProcessResult {
  Termination termination = Termination::exited;
  int exit_code = -1;  // valid when exited
  int signal = 0;      // valid when signaled / killed
  std::string stdout_text;
  std::string stderr_text;
};

// A running child. Destroying it kills (SIGKILL via pidfd) and reaps a child that still runs.
class ChildProcess {
 public:
  static std::expected<std::unique_ptr<ChildProcess>, std::string> spawn(SpawnOptions options);
  ~ChildProcess();
  int pid() const;
  // Waits until the child exits or the deadline passes (then SIGKILL). Output lines are handed
  // to the callbacks as they arrive (without the line end), from the waiting thread.
  ProcessResult wait(std::chrono::steady_clock::time_point deadline,
                     const std::function<void(const std::string&)>& on_stdout_line = {},
                     const std::function<void(const std::string&)>& on_stderr_line = {});
  // SIGKILL through the pidfd; safe from any thread; a no-op once the child was reaped.
  bool kill();

 private:
  struct Impl;
  explicit ChildProcess(std::unique_ptr<Impl>);
  std::unique_ptr<Impl> impl_;
};

// Kills the process that `pid` names only while it is still the child this process started
// (the registry of live children holds pidfds); false when it is gone or was never ours.
bool kill_child(int pid);

// Starts a program that nobody waits for (stdio on /dev/null, a new session); it is reaped
// in the background when it exits. Returns its pid.
std::expected<int, std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace desktop
