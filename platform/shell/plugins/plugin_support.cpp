/*
 * Reads command arguments out of a JSON payload and words the errors for them. Every reader of
 * Args finds its value through member, directly or by way of required, and then checks the type.
 * The required readers fail on a missing key and the optional ones return an empty value, but a
 * value of the wrong type is an error in both.
 */
#include "plugin_support.h"

#include <cmath>
#include <limits>

#include "shell/arguments.h"

namespace shell::plugins::support {

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return arguments::argument_error(command, key, reason);
}

// An explicit null counts as absent, as does every key when the payload is not an object. The
// pointer aims into `payload` and is valid only as long as that lives unchanged.
const Json* member(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  const auto it = payload.find(std::string(key));
  if (it == payload.end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<const Json*, std::string> Args::required(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) {
    return std::unexpected(arg_error(command_, key, arguments::missing_key(command_, key)));
  }
  return v;
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  // The first star opens the expected, which was tested above; the second follows the pointer into
  // the payload.
  return with_key(key, arguments::read_string(**v));
}

std::expected<std::optional<std::string>, std::string> Args::optional_string(
    std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<std::string>();
  auto read = arguments::read_string(*v);
  if (!read) return std::unexpected(arg_error(command_, key, read.error()));
  return std::optional<std::string>(std::move(*read));
}

std::expected<std::optional<bool>, std::string> Args::optional_bool(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<bool>();
  auto read = arguments::read_bool(*v);
  if (!read) return std::unexpected(arg_error(command_, key, read.error()));
  return std::optional<bool>(*read);
}

std::expected<std::uint64_t, std::string> Args::u64(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  return with_key(key, arguments::read_u64(**v));
}

std::expected<std::optional<double>, std::string> Args::optional_number(
    std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<double>();
  if (!v->is_number()) {
    return std::unexpected(arg_error(command_, key, arguments::invalid_type(*v, "a number")));
  }
  const double d = v->get<double>();
  // The caller can compute with the result without testing for infinity or NaN.
  if (!std::isfinite(d)) return std::unexpected(arg_error(command_, key, "not a finite number"));
  return std::optional<double>(d);
}

std::expected<std::vector<std::string>, std::string> Args::string_list(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  return with_key(key, arguments::read_string_list(**v));
}

// A missing list and an empty one look the same to the caller.
std::expected<std::vector<std::string>, std::string> Args::optional_string_list(
    std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::vector<std::string>();
  return with_key(key, arguments::read_string_list(*v));
}

// A missing key gives an empty object rather than null, so the caller can look up members at once.
// The result is a copy, independent of the payload.
std::expected<Json, std::string> Args::optional_object(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return Json::object();
  if (!v->is_object()) {
    return std::unexpected(arg_error(command_, key, arguments::invalid_type(*v, "a map")));
  }
  return *v;
}

}  // namespace shell::plugins::support
