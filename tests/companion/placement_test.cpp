#include "companion/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ulmio::companion {
namespace {

using shell::DisplayInfo;
using shell::Json;

DisplayInfo display(int wx, int wy, int ww, int wh, double scale = 1.0) {
  return {wx, wy, ww, wh + 30, wx, wy, ww, wh, scale};
}

TEST(CompanionPositionReader, ReadsTheObjectAndArrayFormsAndNothingElse) {
  struct Case {
    const char* stored;
    std::optional<CompanionPosition> expected;
  };
  const Case cases[] = {
      {R"({"x": 120, "y": 340})", CompanionPosition{120, 340}},
      {R"({"y": -5, "x": -7, "monitor": "left"})", CompanionPosition{-7, -5}},
      {R"([120, 340])", CompanionPosition{120, 340}},
      {R"({"x": 2147483647, "y": -2147483648})", CompanionPosition{2147483647, -2147483647 - 1}},
      {R"({"x": 10})", std::nullopt},
      {R"({"x": 2147483648, "y": 0})", std::nullopt},
      {R"({"x": 0, "y": -2147483649})", std::nullopt},
      {R"({"x": 1.5, "y": 2})", std::nullopt},
      {R"({"x": "1", "y": 2})", std::nullopt},
      {R"({"x": null, "y": 2})", std::nullopt},
      {R"([1])", std::nullopt},
      {R"([1, 2, 3])", std::nullopt},
      {R"([1, "2"])", std::nullopt},
      {R"("1,2")", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(42)", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto got = read_position(Json::parse(c.stored), &why);
    EXPECT_EQ(got, c.expected) << c.stored;
    if (!c.expected) EXPECT_NE(why.find("struct CompanionPosition"), std::string::npos) << c.stored;
  }
}

TEST(CompanionPositionReader, WritesWhatItReads) {
  const CompanionPosition p{-300, 77};
  EXPECT_EQ(position_to_json(p).dump(), R"({"x":-300,"y":77})");
  EXPECT_EQ(read_position(position_to_json(p)), p);
}

TEST(CompanionDefaultPlacement, CentresOnTheWorkAreaBelowItsTopScaled) {
  struct Case {
    DisplayInfo display;
    CompanionPosition expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {display(0, 0, 3024, 1900, 2.0), {1364, 16}},  // (3024 - 296) / 2, 8 x 2
      {display(0, 0, 1920, 1050), {886, 8}},         // (1920 - 148) / 2
      {display(1920, 28, 1280, 1000),
       {1920 + 566, 36}},                   // a panel at the top of the second display
      {display(64, 0, 100, 100), {64, 8}},  // narrower than the window: its left edge
      {display(0, 0, 1920, 1050, 0.0), {886, 8}},
      {display(0, 0, 1920, 1050, -2.0), {886, 8}},
      {display(0, 0, 1920, 1050, nan), {886, 8}},
      {display(0, 0, 1920, 1050, inf), {886, 8}},
      {display(0, 0, 1000, 800, 1.25), {407, 10}},  // 148 x 1.25 = 185, 8 x 1.25 = 10
      {display(0, 0, 1001, 800, 1.5), {389, 12}},   // 222; (1001 - 222) / 2 = 389
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_position(c.display), c.expected)
        << c.display.work_x << "," << c.display.work_y << " " << c.display.work_width << " x"
        << c.display.scale_factor;
  }
}

TEST(CompanionDefaultPlacement, ClampsIntoTheSigned32BitRange) {
  const auto far =
      display(std::numeric_limits<int>::max() - 10, std::numeric_limits<int>::max() - 2,
              std::numeric_limits<int>::max(), 10);
  const auto p = default_position(far);
  EXPECT_EQ(p.x, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(p.y, std::numeric_limits<std::int32_t>::max());
}

TEST(CompanionDefaultPlacement, UsesThePrimaryDisplayElseTheFirst) {
  const auto left = display(0, 0, 1280, 1000);
  const auto right = display(1280, 0, 1920, 1050);
  EXPECT_EQ(placement_display(right, {left, right})->work_x, 1280);
  EXPECT_EQ(placement_display(std::nullopt, {left, right})->work_x, 0);
  EXPECT_FALSE(placement_display(std::nullopt, {}).has_value());
}

TEST(CompanionRestore, AStoredPositionCountsWhenItsCentreLiesInAWorkArea) {
  // Two displays side by side: 1920 x 1050 at scale 1, then 2560 x 1400 at scale 2 (half = 148).
  const std::vector<DisplayInfo> displays{display(0, 0, 1920, 1050),
                                          display(1920, 0, 2560, 1400, 2.0)};
  struct Case {
    CompanionPosition p;
    bool on;
  };
  const Case cases[] = {
      {{100, 100}, true},
      {{-74, -74}, true},        // centre exactly on the left and top edges
      {{-75, 100}, false},       // centre one pixel left of them
      {{1920 - 74, 100}, true},  // centre on the second display's left edge (its half is 148)
      {{1920 - 75, 100}, true},  // centre one pixel left: still the first display
      {{1920 + 2560 - 148, 0}, false},  // centre on the right edge of the second display
      {{1920 + 2560 - 149, 0}, true},
      {{100, 1050 - 74}, false},  // centre on the first display's bottom edge
      {{100, 1050 - 75}, true},
      {{5000, 5000}, false},                                   // its display was disconnected
      {{std::numeric_limits<std::int32_t>::max(), 0}, false},  // no overflow in the centre
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lies_on_a_display(c.p, displays), c.on) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(lies_on_a_display({0, 0}, {}));
}

TEST(CompanionClearOfTheMainWindow, MovesOffItsNavigationBandToTheNearestFreePlace) {
  struct Case {
    const char* what;
    DisplayInfo display;
    CompanionPosition start;
    Area main_window;
    CompanionPosition expected;
  };
  const Case cases[] = {
      // The main window opens at the top centre, as the companion does: beside it, on the side
      // nearer to where the companion would have been.
      {"centred window", display(0, 0, 1920, 1050), {886, 8}, {640, 0, 640, 900}, {484, 8}},
      {"window left of centre", display(0, 0, 1920, 1050), {886, 8}, {500, 0, 640, 900}, {1148, 8}},
      // No room beside it: just below the band (over the page, not its bar and menus).
      {"full-width window", display(0, 0, 1920, 1050), {886, 8}, {0, 0, 1920, 900}, {886, 72}},
      // The band does not reach the companion: it stays, even over the page further down.
      {"window further down", display(0, 0, 1920, 1050), {886, 8}, {640, 200, 640, 800}, {886, 8}},
      {"window to the left", display(0, 0, 1920, 1050), {886, 8}, {0, 0, 700, 900}, {886, 8}},
      // Scaled: sprite 296, gap 16, band 128.
      {"scale 2", display(0, 0, 3024, 1900, 2.0), {1364, 16}, {1012, 0, 1000, 1600}, {700, 16}},
      // A work area below a top panel, the window filling its width: the place stays inside.
      {"panel at top", display(0, 30, 800, 600), {326, 38}, {0, 30, 800, 500}, {326, 102}},
      // Nowhere to go: the work area holds only the window.
      {"no room", display(0, 0, 148, 160), {0, 8}, {0, 0, 148, 160}, {0, 8}},
      {"no window", display(0, 0, 1920, 1050), {886, 8}, {0, 0, 0, 0}, {886, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clear_of(c.start, c.display, c.main_window), c.expected) << c.what;
  }
}

TEST(CompanionClearOfTheMainWindow, TheWindowsSizeIsScaledToPixels) {
  const Area area = window_area(100, 50, 640, 900, 1.5);
  EXPECT_EQ(area.x, 100);
  EXPECT_EQ(area.y, 50);
  EXPECT_EQ(area.width, 960);
  EXPECT_EQ(area.height, 1350);
  EXPECT_EQ(window_area(0, 0, 640, 900, 0.0).width, 640);
}

}  // namespace
}  // namespace ulmio::companion
