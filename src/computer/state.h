#pragma once
// The computer client's three process-wide values: the current target, the newest vantor child
// and the cached snapshot. Each sits behind its own lock, held only to read or replace it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "computer/snapshot.h"
#include "shell/json.h"
#include "sidecar/child.h"

namespace ulmio::computer {

std::expected<std::int32_t, std::string> resolve_pid(std::optional<std::int32_t> pid);
void set_current_pid(std::int32_t pid);

// The slot naming the newest vantor child.
sidecar::ActiveChild& active_sidecar();
void clear_active_sidecar_pid(std::int32_t pid);

// The cached snapshot, read without holding its lock afterwards (absent: none
// cached).
std::shared_ptr<const SnapshotCache> cached_snapshot();
void replace_snapshot(SnapshotCache snapshot);
void clear_snapshot();

// Kills the newest helper (if any) and drops the snapshot.
shell::Json cancel_active();

// The deadline a test put in place of every nominal one, if any.
std::optional<std::chrono::milliseconds> test_deadline();

// Hooks for tests of the runner.
namespace testing {
// Every deadline becomes `deadline` (the error texts still name the nominal
// seconds).
void set_deadline(std::optional<std::chrono::milliseconds> deadline);
void reset_state();
std::optional<std::int32_t> active_sidecar_pid();
std::optional<std::int32_t> current_pid();
}  // namespace testing

}  // namespace ulmio::computer
