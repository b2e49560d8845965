/*
 * Walks the accessibility tree of a running application and returns its elements as a flat list
 * sorted by position, with statistics. The entry function builds a one-use operation object that
 * checks that the application runs and that access is granted, asks a regular application to come
 * forward, and then walks breadth-first. For each element the walk reads the attributes, filters
 * and merges duplicates, and queues windows and children. Limits on elements, depth, children and
 * time bound the work; reaching the element or time limit still gives a result, marked as
 * truncated.
 */
#include "accessibility_traversal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "text_format.h"

namespace ulmio::axolin {
namespace {

// Elements of these roles are kept only if they have text. The check uses the raw role, before the
// description is added to it.
constexpr std::string_view non_interactable_roles[] = {
    "AXGroup",      "AXStaticText", "AXUnknown",  "AXSeparator",         "AXHeading",
    "AXLayoutArea", "AXHelpTag",    "AXGrowArea", "AXOutline",           "AXScrollArea",
    "AXSplitGroup", "AXSplitter",   "AXToolbar",  "AXDisclosureTriangle"};

// How many queued elements are announced to the backend at once.
constexpr std::size_t prefetch_batch = 512;

// The order here is the order in which the parts appear in the joined text, so the value comes
// before the title.
constexpr std::string_view text_attributes[] = {"AXValue", "AXTitle", "AXDescription", "AXLabel",
                                                "AXHelp"};

// A failed read and a value of another type both give an empty result. This is why a single bad
// attribute never ends the walk.
template <class T>
std::optional<T> read_as(ax::Accessibility& ax, ax::Element e, std::string_view name) {
  auto v = ax.copy_attribute(e, name);
  if (!v) return std::nullopt;
  if (auto* t = std::get_if<T>(&*v)) return *t;
  return std::nullopt;
}

// Holds the state of one traversal. The sets, lists and counters are neither reset at the start
// nor kept afterwards, since the results are moved out at the end, so an object serves for one
// run.
class AccessibilityTraversalOperation {
 public:
  AccessibilityTraversalOperation(ax::Platform& platform, int pid, bool only_visible)
      : p_(platform), pid_(pid), only_visible_(only_visible) {}

  std::expected<ResponseData, AxolinError> execute_traversal();

 private:
  void walk_element_tree_bfs(ax::Element root);
  void log_step_completion(const std::string& step);

  ax::Platform& p_;
  int pid_;
  bool only_visible_;
  TraversalLimits limits_;
  // Holds each element already processed, kept or not. It prevents endless loops and double
  // counting when an element is reachable by several routes, and its size is what the element
  // limit is checked against.
  std::unordered_set<ax::Element, ax::ElementHash> visited_;
  // Finds duplicates by content, not by identity: two different elements with the same role, text
  // and geometry give one entry. The vector beside it keeps the order of discovery, which the set
  // does not.
  std::unordered_set<ElementData, ElementDataHash> collected_set_;
  std::vector<ElementData> collected_;  // insertion order of the set
  Statistics stats_;
  ax::Clock::TimePoint step_start_{};
  ax::Clock::TimePoint traversal_start_{};
};

// Reports the time since the previous step and restarts the measurement, so each line covers its
// own step only.
void AccessibilityTraversalOperation::log_step_completion(const std::string& step) {
  auto now = p_.clock.now();
  p_.log.write("info: [" + format_fixed(ax::seconds_between(step_start_, now), 3) +
               "s] finished '" + step + "'\n");
  step_start_ = now;
}

std::expected<ResponseData, AxolinError> AccessibilityTraversalOperation::execute_traversal() {
  auto overall_start = p_.clock.now();
  p_.log.write("info: starting traversal for pid: " + std::to_string(pid_) +
               " (Visible Only: " + (only_visible_ ? "true" : "false") + ")\n");
  step_start_ = p_.clock.now();

  auto app = p_.workspace.running_app(pid_);
  if (!app) {
    // No accessibility bus at all: that, not the pid, is the problem to report.
    if (auto trusted = p_.accessibility.is_process_trusted(false); !trusted) {
      p_.log.write("❌ error: accessibility bus unavailable: " + trusted.error() + "\n");
      return std::unexpected(
          AxolinError::internal_error("accessibility bus unavailable: " + trusted.error()));
    }
    p_.log.write("error: no running application found with pid " + std::to_string(pid_) + ".\n");
    return std::unexpected(AxolinError::app_not_found(pid_));
  }

  p_.log.write("info: checking accessibility permissions...\n");
  auto trusted = p_.accessibility.is_process_trusted(true);
  if (!trusted) {
    // No accessibility service at all (e.g. no session bus): say so rather than blame permissions.
    p_.log.write("❌ error: accessibility bus unavailable: " + trusted.error() + "\n");
    return std::unexpected(
        AxolinError::internal_error("accessibility bus unavailable: " + trusted.error()));
  }
  if (!*trusted) {
    p_.log.write("❌ error: accessibility access is denied.\n");
    p_.log.write(
        "       please grant permissions in system settings > privacy & security > "
        "accessibility.\n");
    return std::unexpected(AxolinError::accessibility_denied());
  }
  log_step_completion("checking accessibility permissions (granted)");

  // An application without a localized name is reported by its pid, for example "App (PID: 7)".
  std::string app_name =
      app->localized_name ? *app->localized_name : "App (PID: " + std::to_string(pid_) + ")";
  ax::Element app_element = p_.accessibility.application_element(pid_);

  // The walk starts right after the request and does not wait for the application to become
  // active.
  if (app->regular && !p_.workspace.is_active(pid_)) {
    p_.workspace.request_activation(pid_);
    log_step_completion("activating application '" + app_name + "'");
  }

  // The time limit counts from here, so the permission check and activation before it do not use
  // up the walk's time.
  traversal_start_ = p_.clock.now();
  walk_element_tree_bfs(app_element);
  if (stats_.truncated)
    p_.log.write("warning: traversal truncated at " + std::to_string(limits_.max_elements) +
                 " elements cap\n");
  log_step_completion("traversing accessibility tree (" + std::to_string(collected_.size()) +
                      " elements collected" + (stats_.truncated ? ", TRUNCATED" : "") + ")");

  // The list is moved out only after the step above has logged its size. In the same way, the
  // count is taken before the sorted list is moved into the response.
  std::vector<ElementData> sorted = std::move(collected_);
  sort_by_position(sorted);
  stats_.count = std::int64_t(sorted.size());

  std::string seconds = format_fixed(ax::seconds_between(overall_start, p_.clock.now()), 2);
  p_.log.write("info: total execution time: " + seconds + " seconds\n");
  return ResponseData{app_name, std::move(sorted), std::move(stats_), seconds};
}

void AccessibilityTraversalOperation::walk_element_tree_bfs(ax::Element root) {
  // The queue is a vector with a read index, and entries are not removed. This lets the prefetch
  // look ahead by index.
  std::vector<std::pair<ax::Element, int>> queue{{root, 0}};
  std::size_t read = 0;
  std::size_t prefetched = 0;
  auto& ax = p_.accessibility;
  while (read < queue.size()) {
    // Checked before each element, so a limit reached exactly stops the walk if the queue still
    // holds entries. Visited elements count as well as kept ones; otherwise a tree full of empty
    // groups would run on until the time limit.
    if (collected_.size() >= limits_.max_elements || visited_.size() >= limits_.max_elements ||
        ax::seconds_between(traversal_start_, p_.clock.now()) >= limits_.max_traversal_seconds) {
      stats_.truncated = true;
      return;
    }
    // True for the first element and again whenever the walk has used up the last announced
    // stretch. Children queued in the meantime fall into the next stretch.
    if (read >= prefetched) {
      // Let the backend fetch the next stretch of the queue in one go.
      std::vector<ax::Element> upcoming;
      // The end of the stretch also moves past entries that are too deep or already visited. They
      // are not announced and do not use up the batch size.
      for (prefetched = read; prefetched < queue.size() && upcoming.size() < prefetch_batch;
           ++prefetched)
        if (queue[prefetched].second <= limits_.max_depth &&
            !visited_.contains(queue[prefetched].first))
          upcoming.push_back(queue[prefetched].first);
      // The backend may take no longer than the walk has left.
      double left =
          limits_.max_traversal_seconds - ax::seconds_between(traversal_start_, p_.clock.now());
      // The sizes are unsigned, so they are compared before subtracting; the difference would
      // otherwise wrap to a huge number.
      std::size_t room =
          limits_.max_elements > visited_.size() ? limits_.max_elements - visited_.size() : 0;
      ax.prefetch(upcoming,
                  std::chrono::milliseconds(std::max<long long>(1, (long long)(left * 1000))),
                  room);
    }
    // The pair is copied, not referenced: queueing children below can make the vector move its
    // storage, which would leave a reference dangling.
    auto [element, depth] = queue[read++];
    // The same element can be queued several times before its first visit, so the check when
    // queueing is not enough. Entries below the depth limit are dropped here without marking the
    // result as truncated.
    if (visited_.contains(element) || depth > limits_.max_depth) continue;
    visited_.insert(element);

    ElementAttributes attrs = extract_element_attributes(ax, element);
    ++stats_.role_counts[attrs.role];
    std::string role = decorate_role(attrs.role, attrs.role_description);

    ElementData data{role, attrs.text, {}, {}, {}, {}};
    bool visible = false;
    // A size of 0 by 20 yields x, y and height but no width and is not visible. A size of 0 by 0
    // yields no geometry at all, not even the position.
    if (attrs.position && attrs.size) {
      double w = attrs.size->width, h = attrs.size->height;
      bool wide = w > 0, high = h > 0;  // a NaN counts as not above 0
      if (wide || high) {
        data.x = attrs.position->x;
        data.y = attrs.position->y;
        if (wide) data.width = w;
        if (high) data.height = h;
      }
      if (wide && high) {
        visible = true;
        ++stats_.visible_elements_count;
      }
    }

    bool has_text = attrs.text && !attrs.text->empty();
    bool non_interactable = is_non_interactable_role(attrs.role);
    // Text saves a non-interactable element from the first condition but not from the second: with
    // only visible elements wanted, invisible text is dropped too. An excluded element still has
    // its children queued below.
    if ((non_interactable && !has_text) || (only_visible_ && !visible)) {
      ++stats_.excluded_count;
      if (non_interactable) ++stats_.excluded_non_interactable;
      if (!has_text) ++stats_.excluded_no_text;
    } else if (collected_set_.insert(data).second) {
      // The set has stored its own copy by now, so the data can be moved. A duplicate reaches
      // neither branch and adds to neither the excluded nor the text counters.
      collected_.push_back(std::move(data));
      ++(has_text ? stats_.with_text_count : stats_.without_text_count);
    }

    // Skipping visited elements keeps the queue short; the check after taking an entry from the
    // queue is the one that guarantees a single visit.
    auto enqueue = [&](ax::Element child) {
      if (child && !visited_.contains(child)) queue.emplace_back(child, depth + 1);
    };
    // Windows are queued before the main window and the children, so a window found by several
    // routes is visited at its first place in the queue.
    if (auto windows = ax.copy_attribute(element, "AXWindows"))
      if (auto* list = std::get_if<std::vector<ax::Element>>(&*windows))
        for (auto w : *list) enqueue(w);
    if (auto main = read_as<ax::Element>(ax, element, "AXMainWindow")) enqueue(*main);
    // The number of children is asked first so that only the first part of a long list is fetched.
    // An error or a count of zero means that there is nothing to queue.
    if (auto n = ax.attribute_value_count(element, "AXChildren"); n && *n > 0) {
      if (auto children =
              ax.attribute_values(element, "AXChildren", 0, std::min(*n, limits_.max_children)))
        for (auto c : *children) enqueue(c);
    }
  }
}

}  // namespace

// Mixes the role, text and geometry one after the other, so the same number as x or as y leads to
// a different hash. Absent values mix in a fixed number of their own.
std::size_t ElementDataHash::operator()(const ElementData& e) const noexcept {
  std::size_t h = std::hash<std::string>{}(e.role);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(e.text ? std::hash<std::string>{}(*e.text) : 1);
  for (const auto& d : {e.x, e.y, e.width, e.height}) mix(d ? std::hash<double>{}(*d) : 2);
  return h;
}

bool is_non_interactable_role(std::string_view role) {
  return std::ranges::find(non_interactable_roles, role) != std::end(non_interactable_roles);
}

// Does not fail: an unreadable role becomes "AXUnknown" and the other fields stay empty.
ElementAttributes extract_element_attributes(ax::Accessibility& ax, ax::Element e) {
  ElementAttributes out;
  out.role = read_as<std::string>(ax, e, "AXRole").value_or("AXUnknown");
  out.role_description = read_as<std::string>(ax, e, "AXRoleDescription");
  for (auto name : text_attributes) {
    auto s = read_as<std::string>(ax, e, name);
    // Trimming only decides whether the part is blank; the part is stored untrimmed. "a " and "b"
    // therefore join to "a  b", and only the ends of the whole text are trimmed below.
    if (s && !trim_white(*s).empty()) out.text_parts.push_back(*s);
  }
  if (!out.text_parts.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < out.text_parts.size(); ++i) {
      if (i) joined += ' ';
      joined += out.text_parts[i];
    }
    out.text = trim_white(joined);
  }
  out.position = read_as<ax::Point>(ax, e, "AXPosition");
  out.size = read_as<ax::Size>(ax, e, "AXSize");
  return out;
}

// Adds the description only if it says more than the role. "AXButton" with "Button" stays as it
// is, while "button" gives "AXButton (button)" because the comparison is case-sensitive.
std::string decorate_role(const std::string& role, const std::optional<std::string>& description) {
  if (!description || description->empty()) return role;
  std::string_view plain = role;
  if (plain.starts_with("AX")) plain.remove_prefix(2);
  if (*description == plain) return role;
  return role + " (" + *description + ")";
}

void sort_by_position(std::vector<ElementData>& elements) {
  // Elements without a position take the largest double as their coordinate and so sort to the
  // end.
  static constexpr double last = std::numeric_limits<double>::max();
  // Coordinates are compared exactly, so a y of 40.5 comes after all elements at 40, whatever
  // their x. The stable sort leaves elements at the same place in the order in which the walk
  // found them.
  std::ranges::stable_sort(elements, [](const ElementData& a, const ElementData& b) {
    double ay = a.y.value_or(last), by = b.y.value_or(last);
    if (ay != by) return ay < by;
    return a.x.value_or(last) < b.x.value_or(last);
  });
}

std::expected<ResponseData, AxolinError> traverse_accessibility_tree(ax::Platform& platform,
                                                                     int pid,
                                                                     bool only_visible_elements) {
  return AccessibilityTraversalOperation(platform, pid, only_visible_elements).execute_traversal();
}

}  // namespace ulmio::axolin
