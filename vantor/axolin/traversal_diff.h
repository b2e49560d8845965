#pragma once
// What changed between two readings of an application's tree: the plain set difference and the
// matching difference that pairs elements by role and position and lists their changed fields.
#include <optional>
#include <string>
#include <vector>

#include "accessibility_traversal.h"
#include "ax/platform.h"

namespace ulmio::axolin {

struct AttributeChangeDetail {
  std::string attribute_name;  // "text", "x", "y", "width" or "height"
  std::optional<std::string> added_text;
  std::optional<std::string> removed_text;
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
  bool operator==(const AttributeChangeDetail&) const = default;

  // The text change: characters gained in reading order, characters lost last-first.
  static AttributeChangeDetail from_texts(const std::optional<std::string>& text_before,
                                          const std::optional<std::string>& text_after);
};

struct ModifiedElement {
  ElementData before;
  ElementData after;
  std::vector<AttributeChangeDetail> changes;
  bool operator==(const ModifiedElement&) const = default;
};

struct TraversalDiff {
  std::vector<ElementData> added;
  std::vector<ElementData> removed;
  std::vector<ModifiedElement> modified;
  bool operator==(const TraversalDiff&) const = default;
};

struct ActionDiffResult {
  ResponseData after_action;
  TraversalDiff diff;
};

// Set difference: elements of after not in before are added, the reverse removed, each list
// sorted by position; a moved or retitled element is removed once and added once.
TraversalDiff calculate_diff(ax::Log& log, const std::vector<ElementData>& before_elements,
                             const std::vector<ElementData>& after_elements);
// Matching difference: each element of before is paired with the nearest unpaired element of
// after of the same role within 5 points (or, without a position, with equal text).
TraversalDiff calculate_detailed_diff(const std::vector<ElementData>& before,
                                      const std::vector<ElementData>& after);
// Top to bottom, then left to right; elements without a position last.
bool element_sort_predicate(const ElementData& a, const ElementData& b);

// An edit script over user-perceived characters (Myers): for each character of the result,
// whether it is kept from `from`, removed from it, or inserted from `to`. The shortest one,
// unless two long texts differ so much that the search runs out of its work budget; then the
// rest is removed and inserted whole.
struct EditStep {
  enum class Kind { keep, remove, insert } kind;
  std::size_t index;  // into `from` for keep and remove, into `to` for insert
};
std::vector<EditStep> shortest_edit_script(const std::vector<std::string>& from,
                                           const std::vector<std::string>& to);

}  // namespace ulmio::axolin
