#pragma once
// The companion window's own IPC commands (sync). Each returns nothing or the exact error text.
#include <expected>
#include <string>

#include "shell/app.h"

namespace ulmio::companion {

using NullResult = std::expected<void, std::string>;

NullResult close_companion(shell::AppHandle& app);
NullResult set_companion_enabled(shell::AppHandle& app, bool enabled);

}  // namespace ulmio::companion
