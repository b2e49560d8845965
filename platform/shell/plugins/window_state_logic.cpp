/*
 * Turns the map of saved window geometry into indented JSON and back, and tests whether a saved
 * place still falls on a screen. Reading skips a bad entry and keeps the rest.
 */
#include "window_state_logic.h"

#include "base/json_text.h"

namespace shell::plugins::window_state {

std::string to_text(const States& states) {
  Json doc = Json::object();
  for (const auto& [label, s] : states) {
    doc[label] = Json{{"x", s.x},
                      {"y", s.y},
                      {"width", s.width},
                      {"height", s.height},
                      {"maximized", s.maximized}};
  }
  return base::json::write(doc, 2);
}

States from_text(const std::string& text) {
  States out;
  // With exceptions off, bad or empty text yields a discarded value, which is not an object, so
  // the result is empty.
  const Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return out;
  for (const auto& [label, v] : doc.items()) {
    if (!v.is_object()) continue;
    auto num = [&](const char* k) -> std::optional<int> {
      const auto it = v.find(k);
      if (it == v.end() || !it->is_number_integer()) return std::nullopt;
      return it->get<int>();
    };
    const auto x = num("x"), y = num("y"), w = num("width"), h = num("height");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) continue;
    const auto m = v.find("maximized");
    out[label] = Saved{*x, *y, *w, *h, m != v.end() && m->is_boolean() && m->get<bool>()};
  }
  return out;
}

bool on_some_screen(const Saved& s, const std::vector<placement::Rect>& screens) {
  constexpr int kInset = 40;  // enough of the title area to grab the window
  // With a screen from 0 to 1920, x -30 tests 10 and passes, while x 1880 tests 1920 and fails, as
  // the far edge is outside.
  const int px = s.x + kInset, py = s.y + kInset;
  for (const auto& r : screens) {
    if (px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return true;
  }
  return false;
}

}  // namespace shell::plugins::window_state
