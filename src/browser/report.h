#pragma once
// Reading what one brixel run printed: its JSON report, its error text, and whether it says
// that the browser is missing. Pure functions.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace ulmio::browser {

// What one child produced; `code` is absent when it ended without an exit status.
struct RunOutput {
  std::string stdout_text;
  std::string stderr_text;
  std::optional<std::int32_t> code;
};

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string bytes);

// The last line (trimmed, not empty) that parses as one complete JSON document.
std::optional<shell::Json> last_json_line(std::string_view text);
// "error", else "message": a non-empty string as it is, another non-null value as its
// compact text; an empty string or null moves on.
std::optional<std::string> error_message(const shell::Json& value);
// The output says that the browser is not installed.
bool missing_chrome(std::string_view stdout_text, std::string_view stderr_text);
// "Some(<code>)" or "None".
std::string status_text(std::optional<std::int32_t> code);

// The command's outcome from a finished run of `verb`: the report (or the trimmed output)
// on exit status 0, else the report's error or "brixel <verb> failed (<status>): <detail>".
std::expected<shell::Json, std::string> outcome_of(std::string_view verb, const RunOutput& out);
// The error of an install run that did not exit with 0.
std::string install_failure(const RunOutput& out);

}  // namespace ulmio::browser
