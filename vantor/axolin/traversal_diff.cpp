#include "traversal_diff.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "text_format.h"
#include "unicode_text.h"

namespace ulmio::axolin {
namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double match_distance_squared = 25.0;  // within 5 points
constexpr double number_tolerance = 0.01;

// A coordinate that is not finite counts as absent, as in vantor's output: NaN never equals
// itself, so an unchanged element would read as both removed and added.
ElementData finite_only(const ElementData& e) {
  ElementData c = e;
  for (auto* v : {&c.x, &c.y, &c.width, &c.height})
    if (*v && !std::isfinite(**v)) v->reset();
  return c;
}

// The element with its texts in canonical form, so canonically equivalent ones compare equal.
ElementData canonical(const ElementData& e) {
  ElementData c = finite_only(e);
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

namespace {

// Myers' difference in linear space: find the middle snake of the shortest path, from both
// ends at once, and solve the two halves on either side of it. Time O((N+M)D), memory O(N+M),
// where the plain search kept a copy of its frontier for every step (quadratic memory).
// Two long texts with little in common make D large too, so the search has a work budget: once
// it is spent, what is left unsolved is written as removed and inserted whole. The script still
// turns one text into the other; it is only no longer the shortest.
class EditScript {
 public:
  EditScript(const std::vector<int>& a, const std::vector<int>& b, std::vector<EditStep>& out)
      : a_(a), b_(b), out_(out) {}

  // The script for a[a0, a1) into b[b0, b1).
  void solve(long a0, long a1, long b0, long b1) {
    // Common ends first: kept, and no search needs to see them.
    while (a0 < a1 && b0 < b1 && a_[std::size_t(a0)] == b_[std::size_t(b0)]) keep(a0++), ++b0;
    long common_end = 0;
    while (a0 < a1 - common_end && b0 < b1 - common_end &&
           a_[std::size_t(a1 - common_end - 1)] == b_[std::size_t(b1 - common_end - 1)])
      ++common_end;
    a1 -= common_end;
    b1 -= common_end;
    if (a0 == a1) {
      for (long y = b0; y < b1; ++y) out_.push_back({EditStep::Kind::insert, std::size_t(y)});
    } else if (b0 == b1) {
      for (long x = a0; x < a1; ++x) out_.push_back({EditStep::Kind::remove, std::size_t(x)});
    } else if (const auto split = middle(a0, a1, b0, b1)) {
      solve(a0, split->first, b0, split->second);
      solve(split->first, a1, split->second, b1);
    } else {
      for (long x = a0; x < a1; ++x) out_.push_back({EditStep::Kind::remove, std::size_t(x)});
      for (long y = b0; y < b1; ++y) out_.push_back({EditStep::Kind::insert, std::size_t(y)});
    }
    for (long i = 0; i < common_end; ++i) keep(a1 + i);
  }

 private:
  void keep(long x) { out_.push_back({EditStep::Kind::keep, std::size_t(x)}); }
  bool same(long x, long y) const { return a_[std::size_t(x)] == b_[std::size_t(y)]; }

  // About 20 ms of search on a current machine: an 8,000-character change whose texts share
  // most of their characters is solved exactly well within it.
  static constexpr long work_budget = 8'000'000;

  // A point on a shortest path through the middle of it: where the forward search from the
  // start and the backward one from the end first overlap. Neither end is a common character
  // (solve has taken them), so both halves are smaller than the whole. Nothing once the work
  // budget is spent.
  std::optional<std::pair<long, long>> middle(long a0, long a1, long b0, long b1) {
    const long n = a1 - a0, m = b1 - b0;
    const long max_d = (n + m + 1) / 2, offset = max_d, length = 2 * max_d + 2;
    // forward_[offset + k]: the furthest x on diagonal k = x - y from the start;
    // backward_[offset + k]: the furthest x from the end, on the mirrored diagonal.
    forward_.assign(std::size_t(length), -1);
    backward_.assign(std::size_t(length), -1);
    forward_[std::size_t(offset + 1)] = 0;
    backward_[std::size_t(offset + 1)] = 0;
    const long delta = n - m;
    const bool odd = delta % 2 != 0;  // the forward search meets the backward one
    // Diagonals that ran off the edit graph are not walked again.
    long k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
    for (long d = 0; d < max_d; ++d) {
      // Each round walks up to 2d + 2 diagonals; the snakes are counted where they are walked.
      work_ += 2 * d + 2;
      if (work_ > work_budget) return std::nullopt;
      for (long k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const long at = offset + k1;
        long x1 =
            (k1 == -d || (k1 != d && forward_[std::size_t(at - 1)] < forward_[std::size_t(at + 1)]))
                ? forward_[std::size_t(at + 1)]
                : forward_[std::size_t(at - 1)] + 1;
        long y1 = x1 - k1;
        while (x1 < n && y1 < m && same(a0 + x1, b0 + y1)) ++x1, ++y1, ++work_;
        forward_[std::size_t(at)] = x1;
        if (x1 > n) {
          k1_end += 2;
        } else if (y1 > m) {
          k1_start += 2;
        } else if (odd) {
          const long mirror = offset + delta - k1;
          if (mirror >= 0 && mirror < length && backward_[std::size_t(mirror)] != -1 &&
              x1 >= n - backward_[std::size_t(mirror)])
            return std::pair{a0 + x1, b0 + y1};
        }
      }
      for (long k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
        const long at = offset + k2;
        long x2 = (k2 == -d ||
                   (k2 != d && backward_[std::size_t(at - 1)] < backward_[std::size_t(at + 1)]))
                      ? backward_[std::size_t(at + 1)]
                      : backward_[std::size_t(at - 1)] + 1;
        long y2 = x2 - k2;
        while (x2 < n && y2 < m && same(a1 - x2 - 1, b1 - y2 - 1)) ++x2, ++y2, ++work_;
        backward_[std::size_t(at)] = x2;
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!odd) {
          const long mirror = offset + delta - k2;
          if (mirror >= 0 && mirror < length && forward_[std::size_t(mirror)] != -1) {
            const long x1 = forward_[std::size_t(mirror)];
            const long y1 = x1 - (mirror - offset);
            if (x1 >= n - x2) return std::pair{a0 + x1, b0 + y1};
          }
        }
      }
    }
    // Not reached: the two searches meet by d = max_d. Splitting at the start still ends.
    return std::pair{a0 + 1, b0};
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<EditStep>& out_;
  std::vector<long> forward_, backward_;
  long work_ = 0;
};

}  // namespace

std::vector<EditStep> shortest_edit_script(const std::vector<std::string>& from,
                                           const std::vector<std::string>& to) {
  // Characters compared as small numbers: each distinct canonical form gets one.
  std::unordered_map<std::string, int> ids;
  auto numbered = [&ids](const std::vector<std::string>& chars) {
    std::vector<int> out;
    out.reserve(chars.size());
    for (const auto& c : chars)
      out.push_back(ids.emplace(canonical_form(c), int(ids.size())).first->second);
    return out;
  };
  const auto a = numbered(from);
  const auto b = numbered(to);
  std::vector<EditStep> steps;
  steps.reserve(a.size() + b.size());
  EditScript(a, b, steps).solve(0, long(a.size()), 0, long(b.size()));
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

TraversalDiff calculate_detailed_diff(const std::vector<ElementData>& before_read,
                                      const std::vector<ElementData>& after_read) {
  std::vector<ElementData> before, after;
  before.reserve(before_read.size());
  after.reserve(after_read.size());
  for (const auto& e : before_read) before.push_back(finite_only(e));
  for (const auto& e : after_read) after.push_back(finite_only(e));
  std::vector<bool> matched(after.size(), false);
  std::vector<std::string> after_roles;
  after_roles.reserve(after.size());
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
