/*
 * Converts between stored JSON and a companion position, and works out where the sprite fits on a
 * display. A stored value goes through read_position and then lies_on_a_display; without a usable
 * one, placement_display picks the display, default_position gives the starting point and clear_of
 * moves it off the main window. Sizes arrive in logical points and are scaled before they meet
 * positions, which are already physical pixels. Sums are done in 64 bits and narrowed by clamp32
 * at the end, so extreme coordinates saturate instead of wrapping.
 */
#include "companion/placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace ulmio::companion {
namespace {

using Limits = std::numeric_limits<std::int32_t>;

// The unsigned case comes first because an unsigned JSON number also counts as an integer, and a
// huge one read as signed could turn negative. 2147483647 is accepted, 2147483648 is not, and a
// float such as 12.0 is refused even though it is whole.
std::optional<std::int32_t> read_coordinate(const shell::Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < Limits::min() || i > Limits::max()) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, Limits::min(), Limits::max()));
}

// Rounded to nearest, halves away from zero.
std::int64_t scaled(int points, double scale) {
  // 148 points at 1.25 give 185 pixels. A product that is not finite or is too large for llround
  // falls back to the unscaled points.
  const double v = points * scale;
  return std::isfinite(v) && std::abs(v) < 1e15 ? std::llround(v) : points;
}

void say(std::string* why, const char* text) {
  if (why) *why = std::string("invalid type for struct CompanionPosition: ") + text;
}

}  // namespace

shell::Json position_to_json(CompanionPosition position) {
  return shell::Json{{"x", position.x}, {"y", position.y}};
}

// `why` may be null and is written only on failure, so a caller must not read it after success.
std::optional<CompanionPosition> read_position(const shell::Json& value, std::string* why) {
  if (value.is_array()) {
    if (value.size() != 2) {
      say(why, "expected an array of two elements");
      return std::nullopt;
    }
    auto x = read_coordinate(value[0]);
    auto y = read_coordinate(value[1]);
    if (!x || !y) {
      say(why, "expected i32 elements");
      return std::nullopt;
    }
    return CompanionPosition{*x, *y};
  }
  if (!value.is_object()) {
    say(why, "expected an object or an array");
    return std::nullopt;
  }
  const auto x_it = value.find("x");
  const auto y_it = value.find("y");
  if (x_it == value.end() || y_it == value.end()) {
    say(why, "missing field");
    return std::nullopt;
  }
  auto x = read_coordinate(*x_it);
  auto y = read_coordinate(*y_it);
  if (!x || !y) {
    say(why, "expected i32 fields");
    return std::nullopt;
  }
  return CompanionPosition{*x, *y};
}

bool lies_on_a_display(CompanionPosition position,
                       const std::vector<shell::DisplayInfo>& displays) {
  for (const auto& d : displays) {
    // At scale 1 the half is 74, so on a work area from 0 to 1920 a stored x of 1845 has its
    // centre at 1919 and counts, while 1846 gives 1920 and does not.
    const std::int64_t half = scaled(kSpriteExtent, d.scale_factor) / 2;
    const std::int64_t cx = std::int64_t{position.x} + half;
    const std::int64_t cy = std::int64_t{position.y} + half;
    if (cx >= d.work_x && cx < std::int64_t{d.work_x} + d.work_width && cy >= d.work_y &&
        cy < std::int64_t{d.work_y} + d.work_height) {
      return true;
    }
  }
  return false;
}

std::optional<shell::DisplayInfo> placement_display(
    const std::optional<shell::DisplayInfo>& primary,
    const std::vector<shell::DisplayInfo>& displays) {
  if (primary) return primary;
  if (!displays.empty()) return displays.front();
  return std::nullopt;
}

CompanionPosition default_position(const shell::DisplayInfo& display) {
  const double scale =
      std::isfinite(display.scale_factor) && display.scale_factor > 0 ? display.scale_factor : 1.0;
  const std::int64_t size = scaled(kSpriteExtent, scale);
  const std::int64_t gap = scaled(kTopGap, scale);
  // A 1920 pixel work area at scale 1 gives (1920 - 148) / 2 = 886. On an area narrower than the
  // sprite the max keeps the offset at 0, so the sprite starts at the left edge.
  const std::int64_t x = display.work_x + std::max<std::int64_t>(display.work_width - size, 0) / 2;
  const std::int64_t y = std::int64_t{display.work_y} + gap;
  return {clamp32(x), clamp32(y)};
}

Area window_area(int x, int y, int width, int height, double scale) {
  const double factor = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  return {x, y, scaled(width, factor), scaled(height, factor)};
}

CompanionPosition clear_of(CompanionPosition position, const shell::DisplayInfo& display,
                           Area main_window) {
  const double scale =
      std::isfinite(display.scale_factor) && display.scale_factor > 0 ? display.scale_factor : 1.0;
  const std::int64_t size = scaled(kSpriteExtent, scale);
  const std::int64_t gap = scaled(kTopGap, scale);
  // The band is never taller than the window itself, so a very short window does not block space
  // below it.
  const Area band{main_window.x, main_window.y, main_window.width,
                  std::min(main_window.height, scaled(kNavigationBand, scale))};
  // Strict comparisons: rectangles that only share an edge do not cover each other.
  const auto covers = [size](const Area& area, std::int64_t x, std::int64_t y) {
    return x < area.x + area.width && area.x < x + size && y < area.y + area.height &&
           area.y < y + size;
  };
  if (band.width <= 0 || band.height <= 0 || !covers(band, position.x, position.y)) {
    return position;
  }
  const std::int64_t left = display.work_x;
  const std::int64_t top = display.work_y;
  // The largest top-left corner that still keeps the whole sprite in the work area. The check
  // below must stay ahead of `nearest`, since std::clamp is undefined when its lower bound exceeds
  // the upper.
  const std::int64_t right = left + display.work_width - size;
  const std::int64_t bottom = top + display.work_height - size;
  if (right < left || bottom < top) return position;  // the sprite does not fit at all

  // The nearest of `candidates`, moved into the work area, that leaves `area` uncovered.
  const auto nearest = [&](std::initializer_list<std::array<std::int64_t, 2>> candidates,
                           const Area& area) -> std::optional<CompanionPosition> {
    std::optional<CompanionPosition> best;
    std::int64_t best_distance = 0;
    for (const auto& [cx, cy] : candidates) {
      // Clamping comes before the cover test because it can push a candidate back over the window,
      // and such a place must be dropped.
      const std::int64_t x = std::clamp(cx, left, right);
      const std::int64_t y = std::clamp(cy, top, bottom);
      if (covers(area, x, y)) continue;
      const std::int64_t distance = std::abs(x - position.x) + std::abs(y - position.y);
      // On a tie the earlier candidate wins, which is the left side in the call below.
      if (!best || distance < best_distance) {
        best = CompanionPosition{clamp32(x), clamp32(y)};
        best_distance = distance;
      }
    }
    return best;
  };
  // With a 1920 wide display at scale 1 and a window at x 360, 1200 wide, the default x of 886 is
  // covered. Left gives 360 - 8 - 148 = 204 and right gives 1568, both 682 away, so 204 is chosen.
  if (auto beside = nearest({{main_window.x - gap - size, position.y},
                             {main_window.x + main_window.width + gap, position.y}},
                            main_window)) {
    return *beside;
  }
  // Only the band is tested here, so the sprite may lie over the rest of the main window. For a
  // window at y 0 that fills the display's width, the new y is 0 + 64 + 8 = 72.
  return nearest({{position.x, band.y + band.height + gap}}, band).value_or(position);
}

}  // namespace ulmio::companion
