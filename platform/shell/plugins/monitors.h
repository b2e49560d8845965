#pragma once
// Monitors and pointer as GDK reports them; empty answers without a display.
#include <optional>
#include <vector>

#include "shell/json.h"

namespace shell::plugins::monitors {

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale_factor = 1.0;
};

std::vector<Monitor> all();
std::optional<Monitor> primary();
// The monitor holding the point (physical pixels), or the nearest one.
std::optional<Monitor> at_point(int x, int y);
std::optional<std::pair<int, int>> cursor_position();
// "dark" or "light" from the GTK settings; nullopt without a display.
std::optional<std::string> theme();

Json to_json(const Monitor& m);
inline Json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : Json(nullptr); }

}  // namespace shell::plugins::monitors
