#pragma once
// One helper child per call under a deadline, and the slot that names the child
// started last.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidecar/output.h"

namespace ulmio::sidecar {

// The pid of the most recently started child. Locked only to read or replace
// the value, never while a child runs.
class ActiveChild {
 public:
  void record(std::int32_t pid);
  // Empties the slot only while it still names `pid`: a later child, or a
  // cancel that took it, is left alone.
  void clear(std::int32_t pid);
  std::optional<std::int32_t> take();
  std::optional<std::int32_t> peek() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::int32_t> pid_;
};

// Takes the newest child out of `slot` and kills it without waiting for it.
// Only a child that this process started and has not reaped is ever signalled.
// True when the slot held one.
bool cancel_newest(ActiveChild& slot);

// `secs` from now; a time the clock cannot hold means no deadline.
std::chrono::steady_clock::time_point deadline_after(std::uint64_t secs);

struct ChildRun {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program, each one argument as it is
  std::vector<std::pair<std::string, std::string>> env_add;
  std::optional<std::string> input;  // absent: standard input is closed at once
  std::chrono::steady_clock::time_point deadline;
};

enum class RunFailure { spawn_failed, timed_out };
struct RunError {
  RunFailure kind;
  std::string description;  // the facility's, for spawn_failed
};

// Starts the child, records it in `slot`, collects its output lines until it
// ends (a child past its deadline is killed and reaped) and clears `slot` of it
// before returning.
std::expected<RunOutput, RunError> run_child(ActiveChild& slot, ChildRun run);

}  // namespace ulmio::sidecar
