/*
 * Computes window positions from an area and a window size alone; position_for may return a place
 * outside the area, and constrain pulls a position back in.
 */
#include "placement.h"

#include <algorithm>

namespace shell::plugins::placement {

std::expected<std::pair<int, int>, std::string> position_for(std::string_view where, const Rect& a,
                                                             int w, int h) {
  // With an area of 1920x1080 at 0,0 and a window of 800x600, right is 1120, bottom 480 and the
  // centre 560,240. A larger window gives negative offsets.
  const int left = a.x, right = a.x + a.width - w, top = a.y, bottom = a.y + a.height - h;
  const int cx = a.x + (a.width - w) / 2, cy = a.y + (a.height - h) / 2;
  if (where == "TopLeft") return std::make_pair(left, top);
  if (where == "TopRight") return std::make_pair(right, top);
  if (where == "BottomLeft") return std::make_pair(left, bottom);
  if (where == "BottomRight") return std::make_pair(right, bottom);
  if (where == "TopCenter") return std::make_pair(cx, top);
  if (where == "BottomCenter") return std::make_pair(cx, bottom);
  if (where == "LeftCenter") return std::make_pair(left, cy);
  if (where == "RightCenter") return std::make_pair(right, cy);
  if (where == "Center") return std::make_pair(cx, cy);
  if (where.starts_with("Tray")) return std::unexpected("tray position not set");
  return std::unexpected("unknown position: " + std::string(where));
}

std::pair<int, int> constrain(std::pair<int, int> pos, const Rect& a, int w, int h) {
  // std::clamp needs low <= high. A window 2000 wide would give -80 on that area, so max lifts it
  // to 0 and the window keeps its left edge inside.
  const int max_x = std::max(a.x, a.x + a.width - w);
  const int max_y = std::max(a.y, a.y + a.height - h);
  return {std::clamp(pos.first, a.x, max_x), std::clamp(pos.second, a.y, max_y)};
}

}  // namespace shell::plugins::placement
