#pragma once
// Reading the arguments of an own IPC command from the call's JSON object, with the shell's
// readers (shell/arguments.h), so a mistake is worded as in a plugin command's argument error
// ("invalid type: string \"42\", expected i32").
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
using ArgValue =
    std::variant<std::monostate, std::string, bool, std::uint32_t, std::int32_t,
                 std::vector<std::string>, browser::SnapshotOpts, std::vector<browser::BatchStep>>;

// The call's body as the dispatcher received it: parsed JSON, or raw bytes that were not JSON.
struct Payload {
  const shell::Json& json;
  bool raw = false;
  std::string_view text = {};  // the body as received, when it was JSON text
};

// Reads one argument; the error is the full argument error text.
std::expected<ArgValue, std::string> read_argument(std::string_view command, const Payload& payload,
                                                   const ArgSpec& spec);

}  // namespace ulmio::app
