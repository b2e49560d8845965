/*
 * Finds the target application, brings it to the front and reads back its windows and focused
 * element. activate is the core: it looks up the pid, requests activation, polls through
 * wait_until_active and may open the application's bundle as a second attempt. The other functions
 * read state, and an attribute that is absent or of an unexpected type counts as nothing there.
 */
#include "target.h"

#include "text_format.h"

namespace ulmio::vantor {
namespace {
constexpr auto poll_interval = std::chrono::milliseconds(50);
constexpr std::size_t focused_value_limit = 300;

std::optional<std::string> string_attribute(ax::Accessibility& ax, ax::Element e,
                                            std::string_view name) {
  auto v = ax.copy_attribute(e, name);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  return std::nullopt;
}
}  // namespace

std::expected<ax::RunningApp, Exit> running_app(ax::Platform& p, int pid) {
  if (auto app = p.workspace.running_app(pid)) return *app;
  std::string message = "no running application with pid " + std::to_string(pid);
  // Without a display no application can be seen; say so instead of blaming the pid.
  if (auto reason = p.workspace.unavailable_reason()) message += ": " + *reason;
  return std::unexpected(fail(message, 1));
}

bool is_frontmost(ax::Platform& p, const ax::RunningApp& app) {
  if (p.workspace.is_active(app.pid)) return true;
  auto front = p.workspace.frontmost_pid();
  return front && *front == app.pid;
}

// Polls every 50 ms until the deadline. The check after the loop catches an activation that
// happened during the last sleep, and gives one look even when the timeout is zero.
bool wait_until_active(ax::Platform& p, const ax::RunningApp& app, double timeout_seconds) {
  auto deadline = p.clock.now() + std::chrono::duration_cast<ax::Clock::Duration>(
                                      std::chrono::duration<double>(timeout_seconds));
  while (p.clock.now() < deadline) {
    if (p.workspace.is_active(app.pid)) return true;
    if (auto front = p.workspace.frontmost_pid(); front && *front == app.pid) return true;
    p.clock.sleep(poll_interval);
  }
  return is_frontmost(p, app);
}

// The answer has three outcomes: an error when the pid is not running, an empty optional when the
// target is in front, and a warning text when that could not be confirmed. Callers go on acting
// after a warning.
std::expected<std::optional<std::string>, Exit> activate(ax::Platform& p, int pid) {
  auto app = running_app(p, pid);
  if (!app) return std::unexpected(app.error());
  if (is_frontmost(p, *app)) return std::nullopt;
  p.workspace.request_activation(pid);
  bool active = wait_until_active(p, *app, 1.0);
  // The second attempt needs a known bundle location. With both waits used up and the pause below,
  // the polling budget is about 1.0 + 2.0 + 0.15 seconds.
  if (!active && app->bundle_location) {
    (void)p.workspace.open_application(
        *app->bundle_location);  // a failed reopen only leads to the warning
    wait_until_active(p, *app, 2.0);
  }
  // The verdict comes from the state after this pause, not from the waits, so an application that
  // came forward and lost the front again still gets the warning.
  p.clock.sleep(std::chrono::milliseconds(150));
  if (is_frontmost(p, *app)) return std::nullopt;
  return "could not confirm " + app->localized_name.value_or("the app") +
         " is frontmost \u2014 verify the action landed (check `focused`) before assuming success";
}

// Zero means an empty list as well as a list that could not be read.
std::int64_t window_count(ax::Platform& p, int pid) {
  auto& ax = p.accessibility;
  auto v = ax.copy_attribute(ax.application_element(pid), "AXWindows");
  if (!v) return 0;
  if (auto* list = std::get_if<std::vector<ax::Element>>(&*v)) return std::int64_t(list->size());
  return 0;
}

std::optional<FocusedInfo> focused_info(ax::Platform& p, int pid) {
  auto& ax = p.accessibility;
  auto v = ax.copy_attribute(ax.application_element(pid), "AXFocusedUIElement");
  if (!v) return std::nullopt;
  auto* element = std::get_if<ax::Element>(&*v);
  if (!element) return std::nullopt;
  FocusedInfo info;
  info.role = string_attribute(ax, *element, "AXRole");
  info.value = string_attribute(ax, *element, "AXValue");
  // The title stands in when there is no string value; an empty string counts as a value and keeps
  // the title out. The length limit below applies to either.
  if (!info.value) info.value = string_attribute(ax, *element, "AXTitle");
  if (info.value) info.value = axolin::last_graphemes(*info.value, focused_value_limit);
  return info;
}

}  // namespace ulmio::vantor
