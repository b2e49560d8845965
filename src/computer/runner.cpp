#include "computer/runner.h"

#include <mutex>
#include <utility>

#include "desktop/x11_session.h"
#include "shell/app.h"
#include "sidecar/child.h"

namespace ulmio::computer {
namespace {

// A process-wide value behind its own lock. The lock is held only to read or
// replace the value, never while a helper runs and never together with another
// one's, so a waiting worker is held up for a moment at most.
template <class T>
class Guarded {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  T exchange(T next) {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(next));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// Function-local statics: each is created once, on first use, whichever task
// gets there first.
Guarded<std::optional<std::int32_t>>& current_pid_static() {
  static Guarded<std::optional<std::int32_t>> s;
  return s;
}
sidecar::ActiveChild& active_sidecar_pid_static() {
  static sidecar::ActiveChild s;
  return s;
}
Guarded<std::shared_ptr<const SnapshotCache>>& snapshot_static() {
  static Guarded<std::shared_ptr<const SnapshotCache>> s;
  return s;
}
Guarded<std::optional<std::chrono::milliseconds>>& deadline_hook() {
  static Guarded<std::optional<std::chrono::milliseconds>> s;
  return s;
}

// The last three lines of standard error, oldest first, joined with " | ".
std::string stderr_tail(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  const std::size_t from = lines.size() > 3 ? lines.size() - 3 : 0;
  std::string tail;
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (i > from) tail += " | ";
    tail.append(lines[i]);
  }
  return tail.empty() ? std::string("(no output)") : tail;
}

}  // namespace

Result report_of(const std::string& stdout_text, const std::string& stderr_text,
                 std::optional<std::int32_t> code) {
  auto report = sidecar::last_json_line(stdout_text);
  if (!report)
    return std::unexpected("vantor failed (exit " + sidecar::status_text(code) +
                           "): " + stderr_tail(stderr_text));
  if (report->is_object()) {
    auto success = report->find("success");
    if (success != report->end() && success->is_boolean() && !success->get<bool>()) {
      auto error = report->find("error");
      if (error != report->end() && error->is_string())
        return std::unexpected(error->get<std::string>());
      return std::unexpected(std::string("unknown sidecar error"));
    }
  }
  return std::move(*report);
}

Result run(shell::AppHandle& app, std::vector<std::string> line, std::uint64_t secs) {
  // vantor's input goes through XTest: in a Wayland session without X it cannot reach anything.
  if (!line.empty() &&
      (line[0] == "click" || line[0] == "type" || line[0] == "press" || line[0] == "scroll")) {
    if (auto missing = desktop::x11_missing_reason()) return std::unexpected(*missing);
  }
  // Found through the application's helper-program declaration, beside the executable.
  auto program = shell::helper_program(app, "vantor");
  if (!program) return std::unexpected("Sidecar not found: " + program.error());

  auto deadline = sidecar::deadline_after(secs);
  if (auto hook = deadline_hook().get()) deadline = std::chrono::steady_clock::now() + *hook;

  // No environment of our own, nothing on standard input: it is closed right
  // after the start.
  auto output = sidecar::run_child(active_sidecar_pid_static(),
                                   {*program, std::move(line), {}, std::nullopt, deadline});
  if (!output) {
    if (output.error().kind == sidecar::RunFailure::spawn_failed)
      return std::unexpected("Failed to spawn vantor: " + output.error().description);
    return std::unexpected("vantor timed out after " + std::to_string(secs) + "s");
  }
  return report_of(output->stdout_text, output->stderr_text, output->code);
}

std::expected<std::int32_t, std::string> resolve_pid(std::optional<std::int32_t> pid) {
  if (pid) {
    if (*pid < 1) return std::unexpected(std::string("pid must be positive"));
    return *pid;
  }
  if (auto current = current_pid_static().get()) return *current;
  return std::unexpected(
      std::string("no target app yet \xE2\x80\x94 call open_app first (or pass pid)"));
}

void set_current_pid(std::int32_t pid) { current_pid_static().exchange(pid); }

void clear_active_sidecar_pid(std::int32_t pid) { active_sidecar_pid_static().clear(pid); }

std::shared_ptr<const SnapshotCache> cached_snapshot() { return snapshot_static().get(); }

void replace_snapshot(SnapshotCache snapshot) {
  // The old snapshot is freed here, after the lock is released.
  auto old = snapshot_static().exchange(std::make_shared<const SnapshotCache>(std::move(snapshot)));
}

void clear_snapshot() { auto old = snapshot_static().exchange(nullptr); }

shell::Json cancel_active() {
  const bool cancelled = sidecar::cancel_newest(active_sidecar_pid_static());
  clear_snapshot();
  return shell::Json{{"cancelled", cancelled}, {"success", true}};
}

namespace testing {

void set_deadline(std::optional<std::chrono::milliseconds> deadline) {
  deadline_hook().exchange(deadline);
}

void reset_state() {
  current_pid_static().exchange(std::nullopt);
  (void)active_sidecar_pid_static().take();
  clear_snapshot();
  set_deadline(std::nullopt);
}

std::optional<std::int32_t> active_sidecar_pid() { return active_sidecar_pid_static().peek(); }
std::optional<std::int32_t> current_pid() { return current_pid_static().get(); }

}  // namespace testing
}  // namespace ulmio::computer
