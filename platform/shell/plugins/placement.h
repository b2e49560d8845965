#pragma once
// Placement of windows on a screen: pure arithmetic for the positioner and the window state.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell::plugins::placement {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The outer position that puts a window of `size` (width, height) at `where` ("TopLeft",
// "TopRight", "BottomLeft", "BottomRight", "TopCenter", "BottomCenter", "LeftCenter",
// "RightCenter", "Center") of `area`.
std::expected<std::pair<int, int>, std::string> position_for(std::string_view where,
                                                             const Rect& area, int width,
                                                             int height);
// `pos` moved so that a window of the size lies inside `area` as far as it fits.
std::pair<int, int> constrain(std::pair<int, int> pos, const Rect& area, int width, int height);

}  // namespace shell::plugins::placement
