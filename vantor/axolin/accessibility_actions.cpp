/*
 * Finds the accessibility element under a screen point and presses it, sets its value or sets its
 * selected state. The three public actions each fill in a small description of roles and message
 * texts and pass it, with the call to make, to one shared routine. That routine searches the
 * application's tree, logs the target's role, makes the call and turns a failure code into an
 * error. The search goes through the tree level by level and lets the backend read ahead in
 * batches.
 */
#include "accessibility_actions.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "text_format.h"

namespace ulmio::axolin {
namespace {

constexpr std::chrono::milliseconds search_prefetch_time{5000};

// These role sets only express a preference. If no element of a listed role lies under the point,
// the search falls back to the smallest element of any role, and the action is still tried on it.
const std::set<std::string, std::less<>> press_roles = {
    "AXButton", "AXMenuItem", "AXRadioButton", "AXCheckBox", "AXMenuButton", "AXPopUpButton"};
const std::set<std::string, std::less<>> value_roles = {"AXTextField", "AXTextArea", "AXComboBox",
                                                        "AXSearchField"};
const std::set<std::string, std::less<>> selectable_roles = {"AXRow", "AXOutlineRow", "AXListItem"};

// What differs between the three element actions.
struct ElementAction {
  // The objects are filled by position, and most fields are strings, so swapping two of them would
  // still compile and only garble the messages. The roles pointer refers to one of the sets above,
  // which live as long as the program.
  std::string first_line;
  const std::set<std::string, std::less<>>* roles;
  std::string what;         // "pressable", "value-bearing", "selectable"
  std::string target_line;  // "log: AX press target role="
  std::string call;         // "AXUIElementPerformAction(kAXPressAction)"
  std::string done_line;
};

// Logs in three steps: the request, the role of the target found, and completion. The last line
// appears only after success, so a log that ends at the target line points to a call that failed.
std::expected<void, AxolinError> act_at_point(ax::Platform& p, int pid, ax::Point point,
                                              const ElementAction& action,
                                              const std::function<int(ax::Element)>& act) {
  auto& ax = p.accessibility;
  const std::string where = format_point(point.x, point.y);
  p.log.write(action.first_line);
  ax::Element app = ax.application_element(pid);
  auto found = find_ax_element(ax, app, point, *action.roles, ax_search_node_budget);
  if (!found)
    return std::unexpected(AxolinError::input_failed("no " + action.what + " AX element found at " +
                                                     where + " for pid " + std::to_string(pid)));
  // A role that cannot be read does not stop the action; it only shows as "<unknown>" in the log
  // and in the error.
  std::string role = ax_role(ax, *found).value_or("<unknown>");
  p.log.write(action.target_line + role + "\n");
  if (int code = act(*found); code != ax::ax_error::success)
    return std::unexpected(AxolinError::input_failed(action.call + " on " + role + " failed at " +
                                                     where + " \u2014 AXError " +
                                                     std::to_string(code)));
  p.log.write(action.done_line);
  return {};
}

}  // namespace

// Gives a frame only if both attributes can be read and have the expected types. A partly readable
// geometry counts as no frame, so the search cannot choose such an element.
std::optional<ax::Rect> ax_frame(ax::Accessibility& ax, ax::Element e) {
  auto pos = ax.copy_attribute(e, "AXPosition");
  auto size = ax.copy_attribute(e, "AXSize");
  if (!pos || !size) return std::nullopt;
  auto* pt = std::get_if<ax::Point>(&*pos);
  auto* sz = std::get_if<ax::Size>(&*size);
  if (!pt || !sz) return std::nullopt;
  return ax::Rect{*pt, *sz};
}

std::optional<std::string> ax_role(ax::Accessibility& ax, ax::Element e) {
  auto v = ax.copy_attribute(e, "AXRole");
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  return std::nullopt;
}

// Keeps two candidates at once, the smallest of a preferred role and the smallest of any role. Say
// a window of 800 by 600, a button of 20 by 10 and a label of 10 by 5 inside it all hold the
// point: the label is smallest at 50, but the button at 200 is the smallest preferred one and is
// returned.
std::optional<ax::Element> find_ax_element(ax::Accessibility& ax, ax::Element root, ax::Point point,
                                           const std::set<std::string, std::less<>>& preferred,
                                           int node_budget) {
  std::deque<ax::Element> queue{root};
  // A negative budget is treated as zero, and then nothing is searched and nothing found. The
  // budget also ends the search in a tree that loops back on itself, as visited elements are not
  // remembered.
  int budget = node_budget < 0 ? 0 : node_budget;
  std::optional<ax::Element> best, best_preferred;
  double best_area = 0, best_preferred_area = 0;
  // Children go to the back of the queue, so this count stays true for the front while the queue
  // grows. It drops by one per element taken, and at zero the next batch of at most 256 is
  // announced.
  std::size_t announced = 0;  // queue entries from the front already handed to prefetch
  while (!queue.empty() && budget > 0) {
    if (announced == 0) {
      // Let the backend read the next stretch of the search (and what lies below it) in one go.
      std::vector<ax::Element> upcoming(
          queue.begin(), queue.begin() + std::min<std::ptrdiff_t>(queue.size(), 256));
      // The remaining budget is passed along, so the backend is told how many more elements the
      // search can use at most.
      ax.prefetch(upcoming, search_prefetch_time, std::size_t(budget));
      announced = upcoming.size();
    }
    --announced;
    ax::Element e = queue.front();
    queue.pop_front();
    --budget;
    // The frame decides only whether this element is a candidate. Its children are queued either
    // way, since a child may lie outside its parent's frame or the parent may have none.
    if (auto frame = ax_frame(ax, e); frame && frame->contains(point)) {
      double area = frame->size.width * frame->size.height;
      // The role is read only for elements that hold the point. The comparison is strict, so of
      // two equal areas the one met first stays, which is the one nearer the root if their depths
      // differ.
      if (auto role = ax_role(ax, e);
          role && preferred.contains(*role) && (!best_preferred || area < best_preferred_area)) {
        best_preferred = e;
        best_preferred_area = area;
      }
      if (!best || area < best_area) {
        best = e;
        best_area = area;
      }
    }
    if (auto children = ax.copy_attribute(e, "AXChildren"))
      if (auto* list = std::get_if<std::vector<ax::Element>>(&*children))
        queue.insert(queue.end(), list->begin(), list->end());
  }
  // A preferred element wins even over a smaller one of another role. The result is empty if no
  // visited element held the point.
  return best_preferred ? best_preferred : best;
}

std::expected<void, AxolinError> press_accessibility_element(ax::Platform& p, int pid,
                                                             ax::Point pt) {
  ElementAction action{
      "log: AX press at " + format_point(pt.x, pt.y) + " for pid " + std::to_string(pid) + "\n",
      &press_roles,
      "pressable",
      "log: AX press target role=",
      "AXUIElementPerformAction(kAXPressAction)",
      "log: AX press complete.\n"};
  // The lambda refers to local variables, which is fine because the shared routine calls it before
  // it returns.
  return act_at_point(p, pid, pt, action,
                      [&](ax::Element e) { return p.accessibility.perform_action(e, "AXPress"); });
}

std::expected<void, AxolinError> set_accessibility_value(ax::Platform& p, int pid, ax::Point pt,
                                                         const std::string& value) {
  ElementAction action{"log: AX set value at " + format_point(pt.x, pt.y) + " for pid " +
                           std::to_string(pid) + ": \"" + value + "\"\n",
                       &value_roles,
                       "value-bearing",
                       "log: AX set value target role=",
                       "AXUIElementSetAttributeValue(kAXValueAttribute)",
                       "log: AX set value complete.\n"};
  return act_at_point(p, pid, pt, action, [&](ax::Element e) {
    return p.accessibility.set_attribute(e, "AXValue", ax::AttrValue{value});
  });
}

std::expected<void, AxolinError> set_accessibility_selected(ax::Platform& p, int pid, ax::Point pt,
                                                            bool selected) {
  const std::string flag = selected ? "true" : "false";
  ElementAction action{"log: AX set selected=" + flag + " at " + format_point(pt.x, pt.y) +
                           " for pid " + std::to_string(pid) + "\n",
                       &selectable_roles,
                       "selectable",
                       "log: AX set selected target role=",
                       "AXUIElementSetAttributeValue(kAXSelectedAttribute=" + flag + ")",
                       "log: AX set selected complete.\n"};
  // Selecting and deselecting take the same path; only the boolean written and the flag in the
  // texts differ.
  return act_at_point(p, pid, pt, action, [&](ax::Element e) {
    return p.accessibility.set_attribute(e, "AXSelected", ax::AttrValue{selected});
  });
}

}  // namespace ulmio::axolin
