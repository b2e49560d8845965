#pragma once
// Reading the arguments of an own IPC command from the call's JSON object. Failures carry the
// shell's argument error, whose reason is worded as the web UI has always seen it from the JSON
// reader ("invalid type: string \"42\", expected i32").
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "browser/types.h"
#include "shell/json.h"

namespace ulmio::app {

enum class ArgType {
  string,
  optional_string,
  boolean,
  optional_boolean,
  optional_u32,
  i32,
  optional_i32,
  string_list,
  optional_string_list,
  optional_snapshot_opts,
  batch_steps,
};

struct ArgSpec {
  std::string_view key;  // camelCase, as the page sends it
  ArgType type;
};

// One argument as read; std::monostate is an optional argument that is absent or null.
using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::int32_t,
                              std::vector<std::string>, browser::SnapshotOpts,
                              std::vector<browser::BatchStep>>;

// The call's body as the dispatcher received it: parsed JSON, or raw bytes that were not JSON.
struct Payload {
  const shell::Json& json;
  bool raw = false;
};

// Reads one argument; the error is the full argument error text.
std::expected<ArgValue, std::string> read_argument(std::string_view command, const Payload& payload,
                                                   const ArgSpec& spec);

// "invalid args `KEY` for command `CMD`: REASON"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

// The JSON reader's reasons, for the kinds and ranges of this table.
namespace reason {
// How a JSON value is named in a reason: "null", "boolean `true`", "integer `-1`",
// "floating point `3.5`", "string \"42\"", "sequence", "map".
std::string describe(const shell::Json& value);
std::string invalid_type(const shell::Json& value, std::string_view expected);
// For a number of the right kind outside the type's range.
std::string invalid_value(const shell::Json& value, std::string_view expected);
// Shortest text that reads back to `value`, always with a fraction or an exponent ("1.0",
// "1e20", "1.5e-7").
std::string float_text(double value);
// A string in double quotes with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view utf8);
}  // namespace reason

}  // namespace ulmio::app
