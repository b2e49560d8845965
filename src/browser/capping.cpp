/*
 * Removes unwanted members from a JSON report and shrinks it to a budget. cap_payload measures
 * again after each cut and returns at the first fit, so later and harsher cuts touch only reports
 * that are still too large.
 */
#include "browser/capping.h"

#include <exception>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "payload/shaping.h"

namespace ulmio::browser {

using payload::json_fits;

void strip_lifecycle(shell::Json& value) {
  // Without recursion: a report can nest as deep as brixel's page content does.
  std::vector<shell::Json*> pending{&value};
  while (!pending.empty()) {
    shell::Json& node = *pending.back();
    pending.pop_back();
    // Erasing before the children are queued keeps pointers to a removed member out of the list.
    if (node.is_object()) node.erase("lifecycle");
    if (node.is_structured()) {
      for (auto& child : node) pending.push_back(&child);
    }
  }
}

shell::Json cap_payload(shell::Json value, std::size_t budget) {
  if (json_fits(value, budget)) return value;

  shell::Json* data = nullptr;
  if (value.is_object()) {
    auto it = value.find("data");
    if (it != value.end() && it->is_object()) data = &*it;
  }

  if (data && data->contains("refs")) {
    data->erase("refs");
    payload::mark_truncated(value);
    if (json_fits(value, budget)) return value;
  }

  if (data) {
    auto snap = data->find("snapshot");
    // A budget of 13000 keeps at most 12200 bytes of snapshot, leaving 800 for the rest. Below 800
    // nothing is kept, as the unsigned subtraction would wrap.
    const std::size_t keep = budget >= 800 ? budget - 800 : 0;
    if (snap != data->end() && snap->is_string()) {
      auto& text = snap->get_ref<std::string&>();
      if (text.size() > keep) {
        text.resize(payload::floor_char_boundary(text, keep));
        text.append("\n\xE2\x80\xA6[snapshot truncated]");
      }
    }
  }
  payload::mark_truncated(value);
  if (json_fits(value, budget)) return value;

  payload::truncate_strings(value, budget / 4);
  if (json_fits(value, budget)) return value;

  std::string text;
  // What the measure calls unwritable (nested too deep, or not UTF-8): keep nothing of it.
  if (payload::json_depth_within(value, payload::kMaxJsonDepth) &&
      base::json::is_well_formed(value))
    text = base::json::write(value);
  // This text becomes a JSON string, where each quote and backslash is escaped again and takes two
  // bytes; half the budget allows for that.
  if (text.size() > budget / 2) text.resize(payload::floor_char_boundary(text, budget / 2));
  text.append(payload::kTruncationMarker);
  return shell::Json{{"success", true}, {"truncated", true}, {"data", std::move(text)}};
}

}  // namespace ulmio::browser
