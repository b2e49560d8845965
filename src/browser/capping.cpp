#include "browser/capping.h"

#include <string>

#include "payload/shaping.h"

namespace ulmio::browser {

using payload::json_fits;

void strip_lifecycle(shell::Json& value) {
  if (value.is_object()) {
    value.erase("lifecycle");
    for (auto& member : value) strip_lifecycle(member);
  } else if (value.is_array()) {
    for (auto& element : value) strip_lifecycle(element);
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
  try {
    text = value.dump(-1, ' ', false, shell::Json::error_handler_t::strict);
  } catch (...) {
    text.clear();  // unwritable: keep nothing of it
  }
  if (text.size() > budget / 2) text.resize(payload::floor_char_boundary(text, budget / 2));
  text.append(payload::kTruncationMarker);
  return shell::Json{{"success", true}, {"truncated", true}, {"data", std::move(text)}};
}

}  // namespace ulmio::browser
