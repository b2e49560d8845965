#pragma once
// Reading what one brixel run printed: its JSON report, its error text, and whether it says
// that the browser is missing. Pure functions.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"
#include "sidecar/output.h"

namespace ulmio::browser {

// Shared with the computer client.
using sidecar::decode_utf8_lossy;
using sidecar::last_json_line;
using sidecar::RunOutput;
using sidecar::status_text;

// "error", else "message": a non-empty string as it is, another non-null value as its
// compact text; an empty string or null moves on.
std::optional<std::string> error_message(const shell::Json& value);
// The output says that the browser is not installed.
bool missing_chrome(std::string_view stdout_text, std::string_view stderr_text);

// The command's outcome from a finished run of `verb`: the report (or the trimmed output)
// on exit status 0, else the report's error or "brixel <verb> failed (<status>): <detail>".
std::expected<shell::Json, std::string> outcome_of(std::string_view verb, const RunOutput& out);
// The error of an install run that did not exit with 0.
std::string install_failure(const RunOutput& out);

}  // namespace ulmio::browser
