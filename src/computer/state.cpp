/*
 * Holds what outlasts a single command and hands it out under locks. A command gets its target
 * from resolve_pid, registers its child in active_sidecar and shares the snapshot through an
 * immutable pointer, so a reader keeps its snapshot even when another task replaces it. No lock
 * covers two values at once: a task can see a new target beside an older snapshot.
 */
#include "computer/state.h"

#include <utility>

#include "sidecar/guarded.h"

namespace ulmio::computer {
namespace {

using sidecar::Guarded;

// Function-local statics: each is created once, on first use, whichever task
// gets there first.
Guarded<std::optional<std::int32_t>>& current_pid_static() {
  static Guarded<std::optional<std::int32_t>> s;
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

}  // namespace

// A given pid wins over the current target but does not become it. Zero or a negative number is an
// error even when a current target exists; there is no fallback.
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

sidecar::ActiveChild& active_sidecar() {
  static sidecar::ActiveChild s;
  return s;
}

void clear_active_sidecar_pid(std::int32_t pid) { active_sidecar().clear(pid); }

std::shared_ptr<const SnapshotCache> cached_snapshot() { return snapshot_static().get(); }

void replace_snapshot(SnapshotCache snapshot) {
  // The old snapshot is freed here, after the lock is released.
  auto old = snapshot_static().exchange(std::make_shared<const SnapshotCache>(std::move(snapshot)));
}

// Tasks that already hold the old snapshot keep it; later calls to cached_snapshot get null.
void clear_snapshot() { auto old = snapshot_static().exchange(nullptr); }

// `success` is true whether or not a child was cancelled; `cancelled` tells the two apart. The
// snapshot is dropped in both cases.
shell::Json cancel_active() {
  const bool cancelled = sidecar::cancel_newest(active_sidecar());
  clear_snapshot();
  return shell::Json{{"cancelled", cancelled}, {"success", true}};
}

std::optional<std::chrono::milliseconds> test_deadline() { return deadline_hook().get(); }

namespace testing {

void set_deadline(std::optional<std::chrono::milliseconds> deadline) {
  deadline_hook().exchange(deadline);
}

// The values are reset one after another, not as a unit, so a command running meanwhile could see
// a mixture.
void reset_state() {
  current_pid_static().exchange(std::nullopt);
  (void)active_sidecar().take();
  clear_snapshot();
  set_deadline(std::nullopt);
}

std::optional<std::int32_t> active_sidecar_pid() { return active_sidecar().peek(); }
std::optional<std::int32_t> current_pid() { return current_pid_static().get(); }

}  // namespace testing
}  // namespace ulmio::computer
