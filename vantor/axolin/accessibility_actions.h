#pragma once
// Acting on the accessibility element under a screen point: press it, set its value, select it.
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "ax/platform.h"
#include "axolin_error.h"

namespace ulmio::axolin {

inline constexpr int ax_search_node_budget = 4000;

std::optional<ax::Rect> ax_frame(ax::Accessibility& ax, ax::Element element);
std::optional<std::string> ax_role(ax::Accessibility& ax, ax::Element element);
// Breadth-first from root: the smallest element of a preferred role whose frame holds the point,
// else the smallest element of any role, within the node budget.
std::optional<ax::Element> find_ax_element(
    ax::Accessibility& ax, ax::Element root, ax::Point point,
    const std::set<std::string, std::less<>>& preferred_roles, int node_budget);

std::expected<void, AxolinError> press_accessibility_element(ax::Platform& p, int pid,
                                                             ax::Point point);
std::expected<void, AxolinError> set_accessibility_value(ax::Platform& p, int pid, ax::Point point,
                                                         const std::string& value);
std::expected<void, AxolinError> set_accessibility_selected(ax::Platform& p, int pid,
                                                            ax::Point point, bool selected);

}  // namespace ulmio::axolin
