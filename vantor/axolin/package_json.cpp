/*
 * Turns readings, diffs and action results into JSON and back, with keys that must match exactly
 * between the writer and the reader of a type. Writers build nested values by calling one another
 * and leave absent optional fields out. Readers pull their fields through a small helper that
 * keeps the first failure and check it once at the end, so a caller gets a whole value or an
 * error. Errors from nested values gain the outer key as a prefix, as in "modified: changes:
 * attributeName".
 */
#include "package_json.h"

namespace ulmio::axolin {
namespace {

// An absent value writes no key rather than a null. The readers depend on this: a null under an
// optional key counts as a wrong type, not as absent.
template <class T>
void put(Json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

// A field reader that remembers the first failure.
class Reader {
 public:
  // Holds a reference, so the JSON must outlive the reader. A value that is not an object fails at
  // once, and later reads then return their defaults.
  explicit Reader(const Json& j) : j_(j) {
    if (!j.is_object()) error_ = "not an object";
  }
  template <class T>
  std::optional<T> optional(const char* key) {
    // An absent key is no error here, but a present value of the wrong type is. After a failure
    // nothing more is read, so the first error is not overwritten.
    if (error_ || !j_.contains(key)) return std::nullopt;
    try {
      return j_.at(key).get<T>();
    } catch (const std::exception&) {
      error_ = key;
      return std::nullopt;
    }
  }
  template <class T>
  T required(const char* key) {
    // Records the missing key first, so the call below sees the error and T{} comes back. That
    // filler means nothing until error() has been checked.
    if (!error_ && !j_.contains(key)) error_ = key;
    return optional<T>(key).value_or(T{});
  }
  // Lends a pointer into the document, null after a failure or when the key is absent. The type is
  // left to the nested reader, so a null under openResult ends as "openResult: not an object".
  const Json* child(const char* key, bool required_key) {
    if (error_) return nullptr;
    if (!j_.contains(key)) {
      if (required_key) error_ = key;
      return nullptr;
    }
    return &j_.at(key);
  }
  // The key is required, though an empty array will do. Reading stops at the first bad item; the
  // error holds the key and the item's own error, but not its position.
  template <class T, class F>
  std::vector<T> array(const char* key, F read_one) {
    std::vector<T> out;
    const Json* a = child(key, true);
    if (!a) return out;
    if (!a->is_array()) {
      error_ = key;
      return out;
    }
    for (const auto& item : *a) {
      auto v = read_one(item);
      if (!v) {
        error_ = std::string(key) + ": " + v.error();
        return out;
      }
      out.push_back(std::move(*v));
    }
    return out;
  }
  void fail(std::string why) {
    if (!error_) error_ = std::move(why);
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json& j_;
  std::optional<std::string> error_;
};

// Every field is required, and the read order decides which key is reported when several are
// missing.
std::expected<Statistics, std::string> statistics_from_json(const Json& j) {
  Reader r(j);
  Statistics s;
  s.count = r.required<std::int64_t>("count");
  s.excluded_count = r.required<std::int64_t>("excluded_count");
  s.excluded_non_interactable = r.required<std::int64_t>("excluded_non_interactable");
  s.excluded_no_text = r.required<std::int64_t>("excluded_no_text");
  s.with_text_count = r.required<std::int64_t>("with_text_count");
  s.without_text_count = r.required<std::int64_t>("without_text_count");
  s.visible_elements_count = r.required<std::int64_t>("visible_elements_count");
  s.truncated = r.required<bool>("truncated");
  s.role_counts = r.required<std::map<std::string, std::int64_t>>("role_counts");
  if (r.error()) return std::unexpected(*r.error());
  return s;
}

std::expected<AttributeChangeDetail, std::string> change_from_json(const Json& j) {
  Reader r(j);
  AttributeChangeDetail c;
  c.attribute_name = r.required<std::string>("attributeName");
  c.added_text = r.optional<std::string>("addedText");
  c.removed_text = r.optional<std::string>("removedText");
  c.old_value = r.optional<std::string>("oldValue");
  c.new_value = r.optional<std::string>("newValue");
  if (r.error()) return std::unexpected(*r.error());
  return c;
}

std::expected<ModifiedElement, std::string> modified_from_json(const Json& j) {
  Reader r(j);
  ModifiedElement m;
  // Pointers to the two members let one body fill both. If before fails, child returns null for
  // after, so the first error stands.
  for (auto [key, target] : {std::pair{"before", &m.before}, std::pair{"after", &m.after}}) {
    if (const Json* e = r.child(key, true)) {
      if (auto v = element_data_from_json(*e))
        *target = std::move(*v);
      else
        r.fail(std::string(key) + ": " + v.error());
    }
  }
  m.changes = r.array<AttributeChangeDetail>("changes", change_from_json);
  if (r.error()) return std::unexpected(*r.error());
  return m;
}

}  // namespace

Json to_json(const ElementData& e) {
  Json j;
  j["role"] = e.role;
  put(j, "text", e.text);
  put(j, "x", e.x);
  put(j, "y", e.y);
  put(j, "width", e.width);
  put(j, "height", e.height);
  return j;
}

Json to_json(const Statistics& s) {
  Json j;
  j["count"] = s.count;
  j["excluded_count"] = s.excluded_count;
  j["excluded_non_interactable"] = s.excluded_non_interactable;
  j["excluded_no_text"] = s.excluded_no_text;
  j["with_text_count"] = s.with_text_count;
  j["without_text_count"] = s.without_text_count;
  j["visible_elements_count"] = s.visible_elements_count;
  j["truncated"] = s.truncated;
  // Set up front so that an empty map is written as {}; otherwise the key would be missing and the
  // reader would refuse the statistics.
  j["role_counts"] = Json::object();
  for (const auto& [role, n] : s.role_counts) j["role_counts"][role] = n;
  return j;
}

Json to_json(const ResponseData& r) {
  Json j;
  j["app_name"] = r.app_name;
  j["elements"] = Json::array();
  for (const auto& e : r.elements) j["elements"].push_back(to_json(e));
  j["stats"] = to_json(r.stats);
  // Written as a string; a JSON number here would be refused when read back.
  j["processing_time_seconds"] = r.processing_time_seconds;
  return j;
}

// Uses appName and processingTimeSeconds where a reading uses app_name and
// processing_time_seconds; the two styles are not interchangeable.
Json to_json(const AppOpenerResult& r) {
  Json j;
  j["pid"] = r.pid;
  j["appName"] = r.app_name;
  j["processingTimeSeconds"] = r.processing_time_seconds;
  return j;
}

Json to_json(const AttributeChangeDetail& c) {
  Json j;
  j["attributeName"] = c.attribute_name;
  put(j, "addedText", c.added_text);
  put(j, "removedText", c.removed_text);
  put(j, "oldValue", c.old_value);
  put(j, "newValue", c.new_value);
  return j;
}

Json to_json(const ModifiedElement& m) {
  Json j;
  j["before"] = to_json(m.before);
  j["after"] = to_json(m.after);
  j["changes"] = Json::array();
  for (const auto& c : m.changes) j["changes"].push_back(to_json(c));
  return j;
}

// All three arrays are written even when empty, because the reader requires each.
Json to_json(const TraversalDiff& d) {
  Json j;
  j["added"] = Json::array();
  for (const auto& e : d.added) j["added"].push_back(to_json(e));
  j["removed"] = Json::array();
  for (const auto& e : d.removed) j["removed"].push_back(to_json(e));
  j["modified"] = Json::array();
  for (const auto& m : d.modified) j["modified"].push_back(to_json(m));
  return j;
}

Json to_json(const ActionDiffResult& r) {
  Json j;
  j["afterAction"] = to_json(r.after_action);
  j["diff"] = to_json(r.diff);
  return j;
}

Json to_json(const ActionResult& r) {
  // Every field may be absent, and a default Json would then stay null, which the reader rejects
  // as not an object.
  Json j = Json::object();
  if (r.open_result) j["openResult"] = to_json(*r.open_result);
  put(j, "traversalPid", r.traversal_pid);
  if (r.traversal_before) j["traversalBefore"] = to_json(*r.traversal_before);
  if (r.traversal_after) j["traversalAfter"] = to_json(*r.traversal_after);
  if (r.traversal_diff) j["traversalDiff"] = to_json(*r.traversal_diff);
  put(j, "primaryActionError", r.primary_action_error);
  put(j, "traversalBeforeError", r.traversal_before_error);
  put(j, "traversalAfterError", r.traversal_after_error);
  return j;
}

// Only role is required. Position and size are independent, so x may come without y, and no range
// is checked.
std::expected<ElementData, std::string> element_data_from_json(const Json& j) {
  Reader r(j);
  ElementData e;
  e.role = r.required<std::string>("role");
  e.text = r.optional<std::string>("text");
  e.x = r.optional<double>("x");
  e.y = r.optional<double>("y");
  e.width = r.optional<double>("width");
  e.height = r.optional<double>("height");
  if (r.error()) return std::unexpected(*r.error());
  return e;
}

std::expected<ResponseData, std::string> response_data_from_json(const Json& j) {
  Reader r(j);
  ResponseData d;
  d.app_name = r.required<std::string>("app_name");
  d.elements = r.array<ElementData>("elements", element_data_from_json);
  if (const Json* s = r.child("stats", true)) {
    if (auto v = statistics_from_json(*s))
      d.stats = std::move(*v);
    else
      r.fail("stats: " + v.error());
  }
  d.processing_time_seconds = r.required<std::string>("processing_time_seconds");
  if (r.error()) return std::unexpected(*r.error());
  return d;
}

std::expected<TraversalDiff, std::string> traversal_diff_from_json(const Json& j) {
  Reader r(j);
  TraversalDiff d;
  d.added = r.array<ElementData>("added", element_data_from_json);
  d.removed = r.array<ElementData>("removed", element_data_from_json);
  d.modified = r.array<ModifiedElement>("modified", modified_from_json);
  if (r.error()) return std::unexpected(*r.error());
  return d;
}

// Accepts {} as an empty result, since no key is required at the top level, but a nested value
// that is present must be whole.
std::expected<ActionResult, std::string> action_result_from_json(const Json& j) {
  Reader r(j);
  ActionResult a;
  if (const Json* o = r.child("openResult", false)) {
    Reader ro(*o);
    AppOpenerResult opened;
    opened.pid = ro.required<int>("pid");
    opened.app_name = ro.required<std::string>("appName");
    opened.processing_time_seconds = ro.required<std::string>("processingTimeSeconds");
    if (ro.error())
      r.fail("openResult: " + *ro.error());
    else
      a.open_result = std::move(opened);
  }
  a.traversal_pid = r.optional<int>("traversalPid");
  for (auto [key, target] : {std::pair{"traversalBefore", &a.traversal_before},
                             std::pair{"traversalAfter", &a.traversal_after}}) {
    if (const Json* t = r.child(key, false)) {
      if (auto v = response_data_from_json(*t))
        *target = std::move(*v);
      else
        r.fail(std::string(key) + ": " + v.error());
    }
  }
  if (const Json* d = r.child("traversalDiff", false)) {
    if (auto v = traversal_diff_from_json(*d))
      a.traversal_diff = std::move(*v);
    else
      r.fail("traversalDiff: " + v.error());
  }
  a.primary_action_error = r.optional<std::string>("primaryActionError");
  a.traversal_before_error = r.optional<std::string>("traversalBeforeError");
  a.traversal_after_error = r.optional<std::string>("traversalAfterError");
  if (r.error()) return std::unexpected(*r.error());
  return a;
}

}  // namespace ulmio::axolin
