#pragma once
// The vantor runner beneath every computer command: one child under a deadline
// and its report. The state kept between calls is in computer/state.h.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::computer {

using Result = std::expected<shell::Json, std::string>;

// One vantor child with `line` (verb first) under a deadline of `secs`; its
// report, or the error text.
Result run(shell::AppHandle& app, std::vector<std::string> line, std::uint64_t secs);

// Picks the report out of a finished run's output (the last line that is one
// JSON value) and turns a report whose "success" is false into its error.
Result report_of(const std::string& stdout_text, const std::string& stderr_text,
                 std::optional<std::int32_t> code);

}  // namespace ulmio::computer
