#pragma once
// The vantor runner beneath every computer command, and the module's three
// process-wide statics: the current target, the newest helper and the cached
// snapshot.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "computer/snapshot.h"
#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::computer {

using Result = std::expected<shell::Json, std::string>;

// One vantor child with `line` (verb first) under a deadline of `secs`; its
// report, or the error text.
Result run(shell::AppHandle& app, std::vector<std::string> line, std::uint64_t secs);

// Picks the report out of a finished run's output (the last line that is one
// JSON value) and turns a report whose "success" is false into its error.
Result report_of(const std::string& stdout_text, const std::string& stderr_text,
                 std::optional<std::int32_t> code);

std::expected<std::int32_t, std::string> resolve_pid(std::optional<std::int32_t> pid);
void set_current_pid(std::int32_t pid);
void clear_active_sidecar_pid(std::int32_t pid);

// The cached snapshot, read without holding its lock afterwards (absent: none
// cached).
std::shared_ptr<const SnapshotCache> cached_snapshot();
void replace_snapshot(SnapshotCache snapshot);
void clear_snapshot();

// Kills the newest helper (if any) and drops the snapshot.
shell::Json cancel_active();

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
