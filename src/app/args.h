#pragma once
// Reading the arguments of an own IPC command from the call's JSON object, with the shell's
// readers (shell/arguments.h), so a mistake is worded as in a plugin command's argument error
// ("invalid type: string \"42\", expected i32").
#include <any>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
  custom,           // read by the spec's ClientType
  optional_custom,  // the same, absent or null allowed
};

// A type that belongs to the command that takes it (a client's options, say): the command
// table gives its reader, and the reader here only checks presence, refuses a repeated field
// and words the argument error around the type's own reason.
struct ClientType {
  std::string_view name;  // as the command list names it ("SnapshotOpts")
  std::expected<std::any, std::string> (*read)(const shell::Json& value);
  // The fields of an object value that may be given once, or nullptr.
  bool (*is_field)(std::string_view key) = nullptr;
};

struct ArgSpec {
  std::string_view key;  // camelCase, as the page sends it
  ArgType type;
  const ClientType* client_type = nullptr;  // for custom and optional_custom
};

// One argument as read; std::monostate is an optional argument that is absent or null, and a
// custom argument holds its ClientType's value.
using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::int32_t,
                              std::vector<std::string>, std::any>;

bool is_optional(ArgType type);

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
