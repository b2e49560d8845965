#pragma once
// The target application of an action verb: bringing it to the front before the action and
// reporting its focused element after it.
#include <expected>
#include <optional>
#include <string>

#include "ax/platform.h"
#include "records.h"

namespace ulmio::vantor {

// The running application with this pid, or the run's failure report.
std::expected<ax::RunningApp, Exit> running_app(ax::Platform& p, int pid);
bool is_frontmost(ax::Platform& p, const ax::RunningApp& app);
bool wait_until_active(ax::Platform& p, const ax::RunningApp& app, double timeout_seconds);
// Best effort: the warning when the target could not be confirmed frontmost.
std::expected<std::optional<std::string>, Exit> activate(ax::Platform& p, int pid);
std::int64_t window_count(ax::Platform& p, int pid);
std::optional<FocusedInfo> focused_info(ax::Platform& p, int pid);

}  // namespace ulmio::vantor
