#pragma once
// Reading the arguments of IPC commands — the plugins' and the application's own alike — and
// wording what is wrong with one the way the JSON reader that the web UI was designed against
// words it: "invalid type: integer `42`, expected a string". The readers answer the value or
// that reason; the caller puts its argument error in front.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace shell::arguments {

// "invalid args `KEY` for command `CMD`: REASON"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// "command CMD missing required key KEY"
std::string missing_key(std::string_view command, std::string_view key);

// How a value is named in a reason: "null", "boolean `true`", "integer `-1`",
// "floating point `3.5`", "string \"42\"", "sequence", "map".
std::string describe(const Json& value);
// "invalid type: <value>, expected <expected>"
std::string invalid_type(const Json& value, std::string_view expected);
// "invalid value: <value>, expected <expected>": a number of the right kind out of range.
std::string invalid_value(const Json& value, std::string_view expected);

// A fraction as the reader writes it: the shortest digits that read back to `value`, laid out
// without an exponent, always with a decimal point ("1.0", "100000000000000000000.0",
// "0.00000015").
std::string float_text(double value);
// A string in double quotes; quotes, backslashes, control and invisible format characters
// escaped ("\n", "\0", "\u{1b}", "\u{200b}").
std::string quoted_text(std::string_view utf8);

// The readers: the value, or the reason naming the kind they expect ("a string", "a boolean",
// "i32", "u32", "u64"; a list is "a sequence" of "a string").
using Reason = std::string;
std::expected<std::string, Reason> read_string(const Json& value);
std::expected<bool, Reason> read_bool(const Json& value);
std::expected<std::int32_t, Reason> read_i32(const Json& value);
std::expected<std::uint32_t, Reason> read_u32(const Json& value);
std::expected<std::uint64_t, Reason> read_u64(const Json& value);
std::expected<std::vector<std::string>, Reason> read_string_list(const Json& value);

}  // namespace shell::arguments
