#pragma once
// The saved geometry of windows: its file form and the decision to restore it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "placement.h"
#include "shell/json.h"

namespace shell::plugins::window_state {

inline constexpr const char* kFileName = ".window-state.json";

struct Saved {
  int x = 0, y = 0;           // outer position, physical pixels
  int width = 0, height = 0;  // inner size, logical points
  bool maximized = false;
  friend bool operator==(const Saved&, const Saved&) = default;
};

using States = std::map<std::string, Saved>;

std::string to_text(const States& states);
// Unreadable text or members gives what could be read (nothing, at worst).
States from_text(const std::string& text);

// Whether a window saved at `s` would be reachable on one of `screens` (its top-left corner,
// moved in a little, lies on a screen).
bool on_some_screen(const Saved& s, const std::vector<placement::Rect>& screens);

}  // namespace shell::plugins::window_state
