/*
 * Turns one entry of a command's argument list into a typed ArgValue, or into the full error text.
 * read_argument settles the payload's kind, then presence and null, then repeated fields, and only
 * after that lets read_value choose a reader by the spec's type. The readers report a bare reason,
 * which read_argument wraps with the command and the key.
 */
#include "app/args.h"

#include <optional>

#include "shell/arguments.h"

namespace ulmio::app {
namespace {

using shell::Json;
namespace arguments = shell::arguments;
using Read = std::expected<ArgValue, std::string>;
using Reason = std::unexpected<std::string>;

// The shell's reader's answer as one argument value.
template <class T>
Read as_value(std::expected<T, std::string> read) {
  if (!read) return Reason(std::move(read.error()));
  return ArgValue(std::move(*read));
}

Read read_value(const Json& v, ArgType type, const ClientType* client) {
  // An optional type shares the reader of its plain type, since read_argument has already dealt
  // with absence and null.
  switch (type) {
    case ArgType::string:
    case ArgType::optional_string: return as_value(arguments::read_string(v));
    case ArgType::boolean:
    case ArgType::optional_boolean: return as_value(arguments::read_bool(v));
    case ArgType::optional_u32: return as_value(arguments::read_u32(v));
    case ArgType::i32:
    case ArgType::optional_i32: return as_value(arguments::read_i32(v));
    case ArgType::string_list:
    case ArgType::optional_string_list: return as_value(arguments::read_string_list(v));
    case ArgType::custom:
    case ArgType::optional_custom: {
      // A custom spec without a client_type ends as an argument error here rather than as a call
      // through a null pointer.
      if (!client) return Reason("no reader for the argument's type");
      auto read = client->read(v);
      if (!read) return Reason(std::move(read.error()));
      return ArgValue(std::move(*read));
    }
  }
  return Reason("unknown argument type");
}

}  // namespace

bool is_optional(ArgType type) {
  switch (type) {
    case ArgType::optional_string:
    case ArgType::optional_boolean:
    case ArgType::optional_u32:
    case ArgType::optional_i32:
    case ArgType::optional_string_list:
    case ArgType::optional_custom: return true;
    default: return false;
  }
}

Read read_argument(std::string_view command, const Payload& payload, const ArgSpec& spec) {
  auto fail = [&](std::string_view why) {
    return Reason(arguments::argument_error(command, spec.key, why));
  };
  if (payload.raw) {
    return fail("command " + std::string(command) + " expected a value for key " +
                std::string(spec.key) + " but the IPC call used a bytes payload");
  }
  const Json* value = nullptr;
  if (payload.json.is_object()) {
    // A payload that is not an object leaves value null, so it counts as a missing key: an
    // optional argument becomes monostate, a required one fails.
    auto it = payload.json.find(spec.key);
    if (it != payload.json.end()) value = &*it;
  }
  if (is_optional(spec.type)) {
    // Only optional types take null as absence; a null given for a required argument goes on to
    // its reader.
    if (!value || value->is_null()) return ArgValue{};
  } else if (!value) {
    return fail(arguments::missing_key(command, spec.key));
  }
  if (spec.client_type && spec.client_type->is_field && value->is_object()) {
    // The parsed object kept one of each key; a field given twice is refused as the type's
    // own reader refuses it.
    for (const auto& key : arguments::repeated_keys(payload.text, spec.key)) {
      // Only names the type knows are refused; a repeated key that is_field does not recognise
      // passes this check.
      if (spec.client_type->is_field(key)) return fail("duplicate field `" + key + "`");
    }
  }
  auto read = read_value(*value, spec.type, spec.client_type);
  if (!read) return fail(read.error());
  // The value, not the whole result: an ArgValue holds std::any, which clang finds
  // constructible from the result itself when asked to copy it.
  return std::move(*read);
}

}  // namespace ulmio::app
