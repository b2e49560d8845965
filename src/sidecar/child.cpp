/*
 * Runs a helper program to its end while another thread may kill it. run_child blocks its caller
 * and keeps the pid in the slot meanwhile; cancel_newest takes that pid out and signals it,
 * leaving the waiting to run_child. The slot holds one pid, so of several overlapping runs it
 * names the one recorded last.
 */
#include "sidecar/child.h"

#include <system_error>

#include "desktop/process.h"

namespace ulmio::sidecar {

void ActiveChild::record(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  pid_ = pid;
}

void ActiveChild::clear(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  // With runs 10 and 11 overlapping, the slot names 11, and the end of 10 must not erase it.
  if (pid_ == pid) pid_.reset();
}

std::optional<std::int32_t> ActiveChild::take() {
  std::lock_guard lock(mutex_);
  // Reading and emptying under one lock lets only one of two simultaneous cancels get the pid.
  return std::exchange(pid_, std::nullopt);
}

std::optional<std::int32_t> ActiveChild::peek() const {
  std::lock_guard lock(mutex_);
  return pid_;
}

bool cancel_newest(ActiveChild& slot) {
  const auto pid = slot.take();
  // Through the facility's pidfd: a pid that was reaped and reused is never
  // hit.
  if (pid) desktop::kill_child(*pid);
  return pid.has_value();
}

std::chrono::steady_clock::time_point deadline_after(std::uint64_t secs) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  const auto room = duration_cast<seconds>(steady_clock::time_point::max() - now).count();
  // Comparing before adding keeps the sum below from overflowing; it also makes the cast to a
  // signed count lossless, since secs is then below room.
  if (room <= 0 || secs >= static_cast<std::uint64_t>(room)) return steady_clock::time_point::max();
  return now + seconds(static_cast<std::int64_t>(secs));
}

std::expected<RunOutput, RunError> run_child(ActiveChild& slot, ChildRun run) {
  desktop::SpawnOptions options;
  options.argv.reserve(run.args.size() + 1);
  options.argv.push_back(run.program.string());
  for (auto& arg : run.args) options.argv.push_back(std::move(arg));
  options.env_add = std::move(run.env_add);
  options.stdin_data = std::move(run.input);

  auto child = desktop::ChildProcess::spawn(std::move(options));
  if (!child) return std::unexpected(RunError{RunFailure::spawn_failed, child.error()});
  const std::int32_t pid = (*child)->pid();
  slot.record(pid);

  std::string out, err;
  auto result = (*child)->wait(
      run.deadline, [&](const std::string& line) { out.append(line).push_back('\n'); },
      [&](const std::string& line) { err.append(line).push_back('\n'); });
  // The facility has killed and reaped a child that outlived its deadline.
  slot.clear(pid);
  // Output collected before the timeout is dropped; the caller gets only the failure kind.
  if (result.termination == desktop::Termination::timed_out)
    return std::unexpected(RunError{RunFailure::timed_out, {}});

  RunOutput output{decode_utf8_lossy(std::move(out)), decode_utf8_lossy(std::move(err)),
                   std::nullopt};
  // Any other ending leaves the code empty yet still returns output, so callers must check it.
  if (result.termination == desktop::Termination::exited) output.code = result.exit_code;
  return output;
}

}  // namespace ulmio::sidecar
