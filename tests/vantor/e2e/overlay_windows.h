#pragma once
// The helper's overlay windows on the display of $DISPLAY (kept apart: X11's macros clash with
// the test framework's names).
#include <string>
#include <vector>

struct ShownOverlay {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The overlay windows mapped on the display now.
std::vector<ShownOverlay> overlays_on_screen();
