#pragma once
// Reads one application's accessibility tree into a flat, de-duplicated, filtered list of the
// elements a model can act on, sorted by position, with counters about what was seen.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ax/platform.h"
#include "axolin_error.h"

namespace ulmio::axolin {

struct ElementData {
  std::string role;
  std::optional<std::string> text;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
  bool operator==(const ElementData&) const = default;
};

struct ElementDataHash {
  std::size_t operator()(const ElementData& e) const noexcept;
};

struct Statistics {
  std::int64_t count = 0;
  std::int64_t excluded_count = 0;
  std::int64_t excluded_non_interactable = 0;
  std::int64_t excluded_no_text = 0;
  std::int64_t with_text_count = 0;
  std::int64_t without_text_count = 0;
  std::int64_t visible_elements_count = 0;
  bool truncated = false;
  std::map<std::string, std::int64_t> role_counts;
};

struct ResponseData {
  std::string app_name;
  std::vector<ElementData> elements;
  Statistics stats;
  std::string processing_time_seconds;
};

struct TraversalLimits {
  int max_depth = 100;
  std::size_t max_elements = 2000;
  double max_traversal_seconds = 5.0;
  std::int64_t max_children = 200;
};

std::expected<ResponseData, AxolinError> traverse_accessibility_tree(ax::Platform& platform,
                                                                     int pid,
                                                                     bool only_visible_elements);

// What one element reads as, before filtering.
struct ElementAttributes {
  std::string role;
  std::optional<std::string> role_description;
  std::optional<std::string> text;
  std::vector<std::string> text_parts;
  std::optional<ax::Point> position;
  std::optional<ax::Size> size;
};

ElementAttributes extract_element_attributes(ax::Accessibility& ax, ax::Element element);
// "AXButton" with "button" stays; with "push button" becomes "AXButton (push button)".
std::string decorate_role(const std::string& role, const std::optional<std::string>& description);
// Sorts by y, then x; a missing coordinate sorts last. Stable.
void sort_by_position(std::vector<ElementData>& elements);
bool is_non_interactable_role(std::string_view role);

}  // namespace ulmio::axolin
