// type_text: the text typed into the focused window through the XTest keyboard.
#include "desktop/keyboard.h"
#include "desktop/x11_session.h"
#include "tools/commands.h"

namespace ulmio::tools {

namespace {
constexpr std::size_t kMaxTextBytes = 5000;
}

TextResult type_text(shell::AppHandle&, const std::string& text) {
  // The limit is in bytes while the answer counts characters: of two-byte characters, at most 2500
  // pass.
  if (text.size() > kMaxTextBytes) {
    return std::unexpected(std::string("Text is too long (maximum 5000 bytes)"));
  }
  // Asked before opening the keyboard, so that a missing X11 session is reported with its own
  // reason.
  if (auto missing = desktop::x11_missing_reason()) {
    return std::unexpected("Failed to init XTest keyboard: " + *missing);
  }
  auto keyboard = desktop::Keyboard::open();
  if (!keyboard) return std::unexpected("Failed to init XTest keyboard: " + keyboard.error());
  // Empty text still needs a keyboard that opens; it just sends nothing to it.
  if (!text.empty()) {
    if (auto typed = (*keyboard)->type_text(text); !typed) {
      return std::unexpected("Failed to type text: " + typed.error());
    }
  }
  return "Typed " + std::to_string(desktop::count_chars(text)) + " characters";
}

}  // namespace ulmio::tools
