#pragma once
// The companion window's own IPC commands (sync, main thread). Each returns nothing or the exact
// error text.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/displays.h"

namespace ulmio::companion {

using NullResult = std::expected<void, std::string>;

NullResult close_companion(shell::AppHandle& app);
NullResult set_companion_enabled(shell::AppHandle& app, bool enabled);

// The display queries the placement asks. The windowing layer's by default; a test without a
// display manages its own instance: app.manage(std::make_shared<DisplaySource>(...)).
struct DisplaySource {
  std::function<std::expected<std::vector<shell::DisplayInfo>, std::string>()> all;
  std::function<std::expected<std::optional<shell::DisplayInfo>, std::string>()> primary;
};

// Stores {"x", "y"} under "position" in "companion.json"; with `save_now` the file is written
// before returning, else by the store's automatic save.
NullResult save_companion_position(shell::AppHandle& app, int x, int y, bool save_now);

}  // namespace ulmio::companion
