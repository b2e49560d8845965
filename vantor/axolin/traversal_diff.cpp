#include "traversal_diff.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_set>

#include "text_format.h"
#include "unicode_text.h"

namespace ulmio::axolin {
namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double match_distance_squared = 25.0;  // within 5 points
constexpr double number_tolerance = 0.01;

// The element with its texts in canonical form, so canonically equivalent ones compare equal.
ElementData canonical(const ElementData& e) {
  ElementData c = e;
  c.role = canonical_form(e.role);
  if (c.text) c.text = canonical_form(*c.text);
  return c;
}

bool optional_text_equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return canonically_equal(*a, *b);
}

std::optional<AttributeChangeDetail> number_change(const char* name, std::optional<double> before,
                                                   std::optional<double> after) {
  if (!before && !after) return std::nullopt;
  // NaN differences count as changes: !(d < tolerance).
  if (before && after && std::fabs(*before - *after) < number_tolerance) return std::nullopt;
  AttributeChangeDetail c;
  c.attribute_name = name;
  if (before) c.old_value = format_fixed(*before, 1);
  if (after) c.new_value = format_fixed(*after, 1);
  return c;
}

std::vector<AttributeChangeDetail> changes_of(const ElementData& b, const ElementData& a) {
  std::vector<AttributeChangeDetail> out;
  if (!optional_text_equal(b.text, a.text))
    out.push_back(AttributeChangeDetail::from_texts(b.text, a.text));
  for (auto c :
       {number_change("x", b.x, a.x), number_change("y", b.y, a.y),
        number_change("width", b.width, a.width), number_change("height", b.height, a.height)})
    if (c) out.push_back(std::move(*c));
  return out;
}

}  // namespace

std::vector<EditStep> shortest_edit_script(const std::vector<std::string>& from,
                                           const std::vector<std::string>& to) {
  std::vector<std::string> a, b;
  for (const auto& s : from) a.push_back(canonical_form(s));
  for (const auto& s : to) b.push_back(canonical_form(s));
  const long n = long(a.size()), m = long(b.size()), max = n + m, offset = max + 1;
  // Myers' greedy forward search; v[k] is the furthest x on diagonal k = x - y.
  std::vector<long> v(std::size_t(2 * max + 3), 0);
  std::vector<std::vector<long>> trace;
  long found_d = 0;
  for (long d = 0; d <= max; ++d) {
    trace.push_back(v);
    bool done = false;
    for (long k = -d; k <= d; k += 2) {
      long x =
          (k == -d || (k != d && v[std::size_t(offset + k - 1)] < v[std::size_t(offset + k + 1)]))
              ? v[std::size_t(offset + k + 1)]       // down: an insertion
              : v[std::size_t(offset + k - 1)] + 1;  // right: a removal
      long y = x - k;
      while (x < n && y < m && a[std::size_t(x)] == b[std::size_t(y)]) ++x, ++y;
      v[std::size_t(offset + k)] = x;
      if (x >= n && y >= m) {
        done = true;
        break;
      }
    }
    if (done) {
      found_d = d;
      break;
    }
  }
  // Walk the trace back from the end.
  std::vector<EditStep> steps;
  long x = n, y = m;
  for (long d = found_d; d >= 0; --d) {
    const auto& vd = trace[std::size_t(d)];
    long k = x - y;
    long prev_k;
    if (d == 0)
      prev_k = k;
    else if (k == -d ||
             (k != d && vd[std::size_t(offset + k - 1)] < vd[std::size_t(offset + k + 1)]))
      prev_k = k + 1;
    else
      prev_k = k - 1;
    long prev_x = d == 0 ? 0 : vd[std::size_t(offset + prev_k)];
    long prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      --x, --y;
      steps.push_back({EditStep::Kind::keep, std::size_t(x)});
    }
    if (d == 0) break;
    if (x == prev_x)
      steps.push_back({EditStep::Kind::insert, std::size_t(prev_y)});
    else
      steps.push_back({EditStep::Kind::remove, std::size_t(prev_x)});
    x = prev_x, y = prev_y;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

AttributeChangeDetail AttributeChangeDetail::from_texts(
    const std::optional<std::string>& text_before, const std::optional<std::string>& text_after) {
  auto old_chars = grapheme_clusters(text_before.value_or(""));
  auto new_chars = grapheme_clusters(text_after.value_or(""));
  std::vector<std::size_t> removals, insertions;
  for (const auto& step : shortest_edit_script(old_chars, new_chars)) {
    if (step.kind == EditStep::Kind::remove)
      removals.push_back(step.index);
    else if (step.kind == EditStep::Kind::insert)
      insertions.push_back(step.index);
  }
  // Removals from the highest position down, then insertions from the lowest up.
  std::ranges::sort(removals, std::greater<>{});
  std::ranges::sort(insertions);
  AttributeChangeDetail c;
  c.attribute_name = "text";
  if (!removals.empty()) {
    c.removed_text.emplace();
    for (auto i : removals) *c.removed_text += old_chars[i];
  }
  if (!insertions.empty()) {
    c.added_text.emplace();
    for (auto i : insertions) *c.added_text += new_chars[i];
  }
  return c;
}

bool element_sort_predicate(const ElementData& a, const ElementData& b) {
  double ya = a.y.value_or(largest), yb = b.y.value_or(largest);
  if (ya != yb) return ya < yb;
  return a.x.value_or(largest) < b.x.value_or(largest);
}

TraversalDiff calculate_diff(ax::Log& log, const std::vector<ElementData>& before_elements,
                             const std::vector<ElementData>& after_elements) {
  log.write("debug: calculating diff between " + std::to_string(before_elements.size()) +
            " (before) and " + std::to_string(after_elements.size()) + " (after) elements.\n");
  // Each set keeps the first of equal elements, in list order.
  auto as_set = [](const std::vector<ElementData>& list) {
    std::unordered_set<ElementData, ElementDataHash> keys;
    std::vector<std::pair<ElementData, const ElementData*>> members;
    for (const auto& e : list) {
      ElementData key = canonical(e);
      if (keys.insert(key).second) members.emplace_back(std::move(key), &e);
    }
    return std::pair{std::move(keys), std::move(members)};
  };
  auto [before_keys, before_members] = as_set(before_elements);
  auto [after_keys, after_members] = as_set(after_elements);
  TraversalDiff diff;
  for (const auto& [key, e] : after_members)
    if (!before_keys.contains(key)) diff.added.push_back(*e);
  log.write("debug: diff calculation - found " + std::to_string(diff.added.size()) +
            " added elements.\n");
  for (const auto& [key, e] : before_members)
    if (!after_keys.contains(key)) diff.removed.push_back(*e);
  log.write("debug: diff calculation - found " + std::to_string(diff.removed.size()) +
            " removed elements.\n");
  std::ranges::stable_sort(diff.added, element_sort_predicate);
  std::ranges::stable_sort(diff.removed, element_sort_predicate);
  return diff;
}

TraversalDiff calculate_detailed_diff(const std::vector<ElementData>& before,
                                      const std::vector<ElementData>& after) {
  std::vector<bool> matched(after.size(), false);
  std::vector<std::string> after_roles;
  for (const auto& a : after) after_roles.push_back(canonical_form(a.role));
  TraversalDiff diff;
  for (const auto& b : before) {
    std::string role = canonical_form(b.role);
    std::optional<std::size_t> best;
    double best_distance = largest;
    for (std::size_t j = 0; j < after.size(); ++j) {
      if (matched[j] || after_roles[j] != role) continue;
      const ElementData& a = after[j];
      if (!b.x) {
        if (!b.y && !a.x && !a.y && b.text && a.text && canonically_equal(*b.text, *a.text)) {
          best = j;
          break;
        }
        continue;
      }
      if (!b.y || !a.x || !a.y) continue;
      double d = (*b.x - *a.x) * (*b.x - *a.x) + (*b.y - *a.y) * (*b.y - *a.y);
      if (d <= match_distance_squared && d < best_distance) {
        best = j;
        best_distance = d;
      }
    }
    if (!best) {
      diff.removed.push_back(b);
      continue;
    }
    matched[*best] = true;
    auto changes = changes_of(b, after[*best]);
    if (!changes.empty()) diff.modified.push_back({b, after[*best], std::move(changes)});
  }
  for (std::size_t j = 0; j < after.size(); ++j)
    if (!matched[j]) diff.added.push_back(after[j]);
  return diff;
}

}  // namespace ulmio::axolin
