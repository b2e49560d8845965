#pragma once
// The displays as the windowing layer reports them, for native code. Main thread only.
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct DisplayInfo {
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels, desktop coordinates
  // The part not taken by panels and docks (_NET_WORKAREA on X11), physical pixels.
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale_factor = 1.0;
};

// Every display, in the windowing layer's order. Fails without a display connection.
std::expected<std::vector<DisplayInfo>, std::string> available_displays();
// The display marked primary; nullopt when none is marked. Fails without a display connection.
std::expected<std::optional<DisplayInfo>, std::string> primary_display();

}  // namespace shell
