// open_app and close_app: a checked name handed to the desktop layer, which resolves it to an
// installed application and never passes it through a shell.
#include "tools/apps.h"

#include <unicode/uchar.h>

#include "base/utf8.h"
#include "desktop/apps.h"
#include "tools/commands.h"

namespace ulmio::tools {

std::expected<void, std::string> validate_app_name(std::string_view name) {
  const std::string refused = "Application name contains unsupported characters";
  if (name.empty() || name.size() > 120) return std::unexpected(refused);
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = base::utf8::next(name, i);
    // U+FFFD, ill-formed or not, is a symbol: refused like the other non-letters below.
    if (c == ' ' || c == '-' || c == '_' || c == '.') continue;
    const auto code_point = static_cast<UChar32>(c);
    const auto type = u_charType(code_point);
    const bool numeric =
        type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    if (!numeric && !u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC))
      return std::unexpected(refused);
  }
  return {};
}

TextResult open_app(shell::AppHandle&, const std::string& name) {
  if (auto valid = validate_app_name(name); !valid) return std::unexpected(valid.error());
  if (auto launched = desktop::launch_app(name); !launched) {
    return std::unexpected("Failed to launch app: " + launched.error());
  }
  return "Launched " + name;
}

TextResult close_app(shell::AppHandle&, const std::string& name) {
  if (auto valid = validate_app_name(name); !valid) return std::unexpected(valid.error());
  if (auto quit = desktop::quit_app(name); !quit) {
    return std::unexpected("Failed to quit " + name + ": " + quit.error());
  }
  return "Closed " + name;
}

}  // namespace ulmio::tools
