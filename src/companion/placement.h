#pragma once
// Where the companion window goes: the stored position when it still lies on a display, else
// centred at the top of the primary display's work area. Pure functions, no display calls.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/displays.h"
#include "shell/json.h"

namespace ulmio::companion {

// Outer position (frame included) in physical pixels, desktop coordinates.
struct CompanionPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CompanionPosition&) const = default;
};

inline constexpr int kSpriteExtent = 148;  // logical points: the window's size and the sprite's
inline constexpr int kTopGap = 8;          // logical points below the top of the work area

// {"x": x, "y": y}.
shell::Json position_to_json(CompanionPosition position);
// Reads {"x": .., "y": ..} (both required, other keys ignored) or [x, y]; each an integer in the
// signed 32-bit range. Anything else: nullopt, with the reason for a debug log in `why`.
std::optional<CompanionPosition> read_position(const shell::Json& value,
                                               std::string* why = nullptr);

// True when the centre of a sprite at `position` lies inside some display's work area (left and
// top edges in, right and bottom edges out), the sprite's size scaled by that display.
bool lies_on_a_display(CompanionPosition position, const std::vector<shell::DisplayInfo>& displays);

// The display that default placement uses: the primary one, or the first listed when none is
// marked primary; nullopt when there is no display at all.
std::optional<shell::DisplayInfo> placement_display(
    const std::optional<shell::DisplayInfo>& primary,
    const std::vector<shell::DisplayInfo>& displays);

// Horizontally centred over the work area, the gap below its top; scaled by the display's factor
// (1 when that is not finite and positive).
CompanionPosition default_position(const shell::DisplayInfo& display);

// A rectangle in physical pixels, desktop coordinates.
struct Area {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The main window's navigation bar and the menus that open from it hang in this band at the top
// of its page (logical points).
inline constexpr int kNavigationBand = 64;

// The main window's rectangle from its outer position (physical pixels) and inner size (logical
// points, scaled by its factor).
Area window_area(int x, int y, int width, int height, double scale);

// `position` when the sprite there leaves the main window's navigation band (its top
// kNavigationBand points, scaled by the display) uncovered. Else the free place nearest to
// `position` beside the main window inside the display's work area, or, with no room beside it,
// just below the band. When neither exists, `position` stays.
CompanionPosition clear_of(CompanionPosition position, const shell::DisplayInfo& display,
                           Area main_window);

}  // namespace ulmio::companion
