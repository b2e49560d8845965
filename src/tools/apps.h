#pragma once
// The name check shared by open_app and close_app.
#include <expected>
#include <string>
#include <string_view>

namespace ulmio::tools {

// 1 to 120 bytes of letters and digits (in the Unicode sense), blanks, "-", "_" and ".";
// else "Application name contains unsupported characters".
std::expected<void, std::string> validate_app_name(std::string_view name);

}  // namespace ulmio::tools
