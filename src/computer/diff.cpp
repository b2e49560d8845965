#include "computer/diff.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace ulmio::computer {
namespace {

// Rounded to the nearest whole number, an exact half to the even neighbour;
// -0.3 gives "-0". Not finite counts as absent, as vantor leaves it out of its output.
std::string whole(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return "-1";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::fixed, 0);
  if (ec != std::errc{}) return "-1";
  return std::string(buf, end);
}

std::unordered_set<std::string> keys_of(const std::vector<Element>& elements) {
  std::unordered_set<std::string> keys;
  keys.reserve(elements.size() * 2);
  for (const auto& e : elements) keys.insert(element_key(e));
  return keys;
}

// A "|" or backslash inside a field gets a backslash before it, so no two elements share a key:
// role "a|b" with text "c" and role "a" with text "b|c" differ.
void append_field(std::string& key, std::string_view field) {
  for (char c : field) {
    if (c == '|' || c == '\\') key.push_back('\\');
    key.push_back(c);
  }
}

}  // namespace

std::string element_key(const Element& e) {
  std::string key;
  append_field(key, e.role);
  key.push_back('|');
  if (e.text) append_field(key, *e.text);
  key.push_back('|');
  key.append(whole(e.x)).push_back('|');
  key.append(whole(e.y));
  return key;
}

shell::Json diff_value(const std::vector<Element>& old_keys_from, const std::vector<Element>& fresh,
                       const std::vector<Element>* cached) {
  const auto old_keys = keys_of(old_keys_from);
  const auto new_keys = keys_of(fresh);
  std::vector<std::string> lines;
  for (const auto& e : fresh)
    if (!old_keys.contains(element_key(e))) lines.push_back("+ " + element_desc(e));
  if (cached) {
    for (std::size_t i = 0; i < cached->size(); ++i) {
      const auto& e = (*cached)[i];
      if (!new_keys.contains(element_key(e)))
        lines.push_back("- " + element_desc(e) + " [ref=c" + std::to_string(i) + "]");
    }
  }
  const std::size_t changed = lines.size();
  if (lines.size() > kMaxDiffLines) lines.resize(kMaxDiffLines);

  std::string diff;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) diff.push_back('\n');
    diff.append(lines[i]);
  }
  if (diff.empty() && lines.empty())
    diff = "(no changes \xE2\x80\x94 UI state is identical to the last snapshot)";

  shell::Json value = shell::Json::object();
  value["success"] = true;
  value["changed"] = changed;
  value["diff"] = std::move(diff);
  value["note"] =
      "refs unchanged; `+` lines have no refs \xE2\x80\x94 take a "
      "fresh snapshot to act on new "
      "elements";
  if (changed > kMaxDiffLines) value["diff_truncated"] = true;
  keep_within_budget(value);
  return value;
}

}  // namespace ulmio::computer
