#pragma once
// Reading what a helper child printed. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace ulmio::sidecar {

// What one child produced; `code` is absent when it ended without an exit
// status.
struct RunOutput {
  std::string stdout_text;
  std::string stderr_text;
  std::optional<std::int32_t> code;
};

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string bytes);

// The last line (without "\r", trimmed, not empty) that parses as one complete
// JSON value.
std::optional<shell::Json> last_json_line(std::string_view text);

// "Some(<code>)" or "None".
std::string status_text(std::optional<std::int32_t> code);

// White space in the Unicode sense (the White_Space property) removed at both
// ends.
std::string_view trim_unicode_space(std::string_view text);
bool is_unicode_space(char32_t c);
// Full Unicode lower-casing, independent of the locale.
std::string unicode_lower(std::string_view text);

}  // namespace ulmio::sidecar
