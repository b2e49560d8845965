/*
 * Turns vantor's JSON report into typed elements, and those into the text an agent reads. A report
 * goes through read_traverse_out; make_snapshot then builds the listing, fingerprints it and
 * splits it into pages, and snapshot_page_value answers one page from the result. An element's
 * index in the vector is its reference `c<i>`, so the order must not change once the listing is
 * built. The readers stop at the first bad value and hand its description up unchanged.
 */
#include "computer/snapshot.h"

#include <cmath>

#include "base/json_text.h"
#include "base/utf8.h"
#include "computer/siphash.h"
#include "payload/shaping.h"
#include "sidecar/output.h"

namespace ulmio::computer {
namespace {

// Goes out as `app_note` when a snapshot holds fewer than three content elements.
constexpr std::string_view kAppNote =
    "IMPORTANT: this app exposes almost no UI content via accessibility "
    "(custom-drawn interface). "
    "Re-snapshotting will NOT reveal more. Your only levers: (1) the menu bar "
    "\xE2\x80\x94 click a "
    "menu bar item ref, take a fresh snapshot to see the opened menu's items, "
    "click one; (2) app "
    "keyboard shortcuts + computer_type into whatever is focused, verifying "
    "each step via the "
    "`focused` field of action results; (3) if neither fits the task, stop and "
    "report that this "
    "app cannot be driven via accessibility.";
constexpr std::string_view kUnchangedNote =
    "UI is IDENTICAL to your previous snapshot \xE2\x80\x94 re-snapshotting "
    "again will not help; "
    "act on the refs you have or change strategy";

using Json = shell::Json;
using Read = std::expected<void, std::string>;

// What the reader says a value is, for its invalid-type description.
std::string unexpected_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + base::json::write(v) + "`";
    case Json::value_t::number_float: return "floating point `" + base::json::write(v) + "`";
    case Json::value_t::string: return "string " + base::json::write(v);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// The number 5 where a string belongs gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + unexpected_kind(v) + ", expected " + std::string(expected);
}

Read read_string(const Json& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return {};
}

// Null leaves `out` untouched. In a newly built struct that means absent, so a null member and a
// missing one read alike.
Read read_opt_string(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) return {};
  std::string s;
  if (auto r = read_string(v, s); !r) return r;
  out = std::move(s);
  return {};
}

// Whole numbers pass as well: 12 is read as 12.0.
Read read_opt_number(const Json& v, std::optional<double>& out) {
  if (v.is_null()) return {};
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  // Not finite counts as absent, as vantor leaves such a coordinate out of its output.
  if (const double d = v.get<double>(); std::isfinite(d)) out = d;
  return {};
}

Read read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

// An element comes as an object, or as an array in the order role, text, x, y, width, height. Only
// the role is required: ["AXButton"] is a complete element with everything else absent. Unknown
// members and entries after the sixth are ignored.
std::expected<Element, std::string> read_element(const Json& v) {
  Element e;
  // `at` returns a reference to this for positions past the end of a short array, so it has to
  // outlive that lambda's uses.
  const Json null;
  if (v.is_object()) {
    auto member = [&](const char* key) -> const Json* {
      auto it = v.find(key);
      return it == v.end() ? nullptr : &*it;
    };
    const Json* role = member("role");
    if (!role) return std::unexpected(std::string("missing field `role`"));
    if (auto r = read_string(*role, e.role); !r) return std::unexpected(r.error());
    if (auto m = member("text"))
      if (auto r = read_opt_string(*m, e.text); !r) return std::unexpected(r.error());
    if (auto m = member("x"))
      if (auto r = read_opt_number(*m, e.x); !r) return std::unexpected(r.error());
    if (auto m = member("y"))
      if (auto r = read_opt_number(*m, e.y); !r) return std::unexpected(r.error());
    if (auto m = member("width"))
      if (auto r = read_opt_number(*m, e.width); !r) return std::unexpected(r.error());
    if (auto m = member("height"))
      if (auto r = read_opt_number(*m, e.height); !r) return std::unexpected(r.error());
    return e;
  }
  if (v.is_array()) {
    if (v.empty())
      return std::unexpected(
          std::string("invalid length 0, expected struct Element with 6 elements"));
    auto at = [&](std::size_t i) -> const Json& { return i < v.size() ? v[i] : null; };
    if (auto r = read_string(v[0], e.role); !r) return std::unexpected(r.error());
    if (auto r = read_opt_string(at(1), e.text); !r) return std::unexpected(r.error());
    std::optional<double>* coords[] = {&e.x, &e.y, &e.width, &e.height};
    for (std::size_t i = 0; i < 4; ++i)
      if (auto r = read_opt_number(at(2 + i), *coords[i]); !r) return std::unexpected(r.error());
    return e;
  }
  return std::unexpected(invalid_type(v, "struct Element"));
}

// One bad element fails the whole list. Those before it are already in `out` by then, but
// read_traverse_out discards the partly filled report.
Read read_elements(const Json& v, std::vector<Element>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  out.reserve(v.size());
  for (const auto& item : v) {
    auto e = read_element(item);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
  return {};
}

std::string page_note(std::size_t pages, std::size_t next) {
  return "large snapshot split into " + std::to_string(pages) +
         " pages; request page=" + std::to_string(next) +
         " for the next section \xE2\x80\x94 refs from every page stay valid "
         "until the next "
         "snapshot";
}

// Frame roles are matched as substrings of the lowered role, so "AXMenuBarItem" counts as frame
// too, because it contains "menubar".
bool is_content(const Element& e) {
  const auto role = sidecar::unicode_lower(e.role);
  for (std::string_view frame : {"menubar", "menu bar", "window", "application"})
    if (role.find(frame) != std::string::npos) return false;
  return true;
}

// The prefix is matched in capitals, so it has to go before the role is lowered: "AXButton" gives
// "button".
std::string strip_ax(std::string_view role) {
  while (role.starts_with("AX")) role.remove_prefix(2);
  return sidecar::unicode_lower(role);
}

}  // namespace

// Missing fields keep their defaults, so an empty object or array reads without error but has
// `success` false. The flag is only read here, not acted on.
std::expected<TraverseOut, std::string> read_traverse_out(const Json& report) {
  TraverseOut out;
  if (report.is_object()) {
    for (auto it = report.begin(); it != report.end(); ++it) {
      const auto& key = it.key();
      // Starts out as success, so an unknown key passes without an error.
      Read r;
      if (key == "success")
        r = read_bool(*it, out.success);
      else if (key == "error")
        r = read_opt_string(*it, out.error);
      else if (key == "appName")
        r = read_string(*it, out.app);
      else if (key == "truncated")
        r = read_bool(*it, out.truncated);
      else if (key == "elements")
        r = read_elements(*it, out.elements);
      if (!r) return std::unexpected(r.error());
    }
    return out;
  }
  if (report.is_array()) {
    const std::size_t n = report.size();
    Read r;
    if (n > 0) r = read_bool(report[0], out.success);
    // Each step runs only while the earlier ones succeeded, which keeps the first error from being
    // overwritten.
    if (r && n > 1) r = read_opt_string(report[1], out.error);
    if (r && n > 2) r = read_string(report[2], out.app);
    if (r && n > 3) r = read_bool(report[3], out.truncated);
    if (r && n > 4) r = read_elements(report[4], out.elements);
    if (!r) return std::unexpected(r.error());
    return out;
  }
  return std::unexpected(invalid_type(report, "struct TraverseOut"));
}

// A description in parentheses is preferred to the raw role: "AXButton (push button)" gives
// "push-button". Without one, or with only space inside it, the whole role is used: "AXTextField"
// gives "textfield".
std::string element_desc(const Element& element) {
  const std::string& role = element.role;
  std::string kind;
  const auto open = role.find('(');
  const auto close = role.rfind(')');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    auto inner =
        sidecar::trim_unicode_space(std::string_view(role).substr(open + 1, close - open - 1));
    if (!inner.empty()) {
      kind.assign(inner);
      for (auto& c : kind)
        if (c == ' ') c = '-';
    }
  }
  if (kind.empty()) kind = strip_ax(role);
  // Applications name their own elements: a line break in a role must not start a line of
  // its own (a forged reference), so every field is written through the one escaping function.
  kind = base::utf8::escaped(kind);

  if (element.text) {
    std::string text = *element.text;
    // Line breaks become spaces before the trim, so a text made of nothing else ends up empty and
    // is left out instead of shown as "".
    for (auto& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    std::string_view t = sidecar::trim_unicode_space(text);
    // The limit counts bytes of the text before escaping. The cut goes to a character boundary,
    // since one in the middle of a UTF-8 sequence would leave invalid text.
    if (t.size() > kElementTextCut)
      t = t.substr(0, payload::floor_char_boundary(t, kElementTextCut));
    if (!t.empty()) kind.append(" \"").append(base::utf8::escaped(t)).append("\"");
  }
  return kind;
}

std::string build_listing(const std::vector<Element>& elements) {
  std::string listing;
  // 48 bytes a line is only a size hint; longer lines make the string grow.
  listing.reserve(elements.size() * 48);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i) listing.push_back('\n');
    listing.append("- ").append(element_desc(elements[i])).append(" [ref=c");
    listing.append(std::to_string(i)).push_back(']');
  }
  return listing;
}

// Only the listing text is hashed, so elements that merely moved keep the same fingerprint, while
// element_key in the diff does tell their positions apart.
std::uint64_t listing_fingerprint(std::string_view listing) {
  std::string bytes;
  bytes.reserve(listing.size() + 1);
  bytes.append(listing).push_back('\xFF');
  return siphash13(bytes);
}

// The listing is built before the elements are moved into the cache, as it reads them. The
// fingerprint covers the whole listing, so it does not depend on where the pages are split. The
// report's `success` and `error` are not carried over.
SnapshotCache make_snapshot(TraverseOut report, std::int32_t pid) {
  SnapshotCache cache;
  const auto listing = build_listing(report.elements);
  cache.fingerprint = listing_fingerprint(listing);
  // Measured as the answer writes them, so a page of quotes still fits the answer whole.
  cache.pages = payload::split_pages(listing, kPageBytes, payload::PageMeasure::json_escaped);
  cache.app = std::move(report.app);
  cache.elements = std::move(report.elements);
  cache.pid = pid;
  cache.truncated = report.truncated;
  return cache;
}

Json snapshot_page_value(const SnapshotCache& snapshot, std::size_t n) {
  Json value = Json::object();
  value["success"] = true;
  value["app"] = snapshot.app;
  value["pid"] = snapshot.pid;
  value["element_count"] = snapshot.elements.size();
  // Pages count from one: page 1 is pages[0]. The index is not checked, so keeping `n` in range is
  // the caller's part.
  value["snapshot"] = snapshot.pages[n - 1];
  value["page"] = n;
  value["total_pages"] = snapshot.pages.size();
  if (snapshot.truncated) value["traversal_truncated"] = true;
  // Counted over the whole snapshot and not just this page, so every page of it gives the same
  // verdict. The count stops at three, as more would not change the answer.
  std::size_t content = 0;
  for (const auto& e : snapshot.elements) {
    if (is_content(e) && ++content >= 3) break;
  }
  if (content < 3) value["app_note"] = kAppNote;
  // Page 1 of 3 points to page=2; the last page gets no such note.
  if (n < snapshot.pages.size()) value["note"] = page_note(snapshot.pages.size(), n + 1);
  keep_within_budget(value);
  return value;
}

// Takes the place of a paging note already in `note`; `page` and `total_pages` still show that
// more pages exist.
void mark_unchanged(Json& value) {
  value["unchanged"] = true;
  value["note"] = kUnchangedNote;
}

// A full page of 10,500 bytes leaves 2,500 for the other fields, so the cut is meant for unusual
// values, such as a very long application name. Within the budget, nothing is changed.
void keep_within_budget(Json& value) {
  if (payload::json_byte_len(value) > kResultBudget) payload::truncate_strings(value, kStringCut);
}

}  // namespace ulmio::computer
