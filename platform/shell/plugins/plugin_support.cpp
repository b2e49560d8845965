#include "plugin_support.h"

#include <cmath>
#include <limits>

namespace shell::plugins::support {
namespace {

std::string_view kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::number_float: return "floating point";
    default: return "integer";
  }
}

std::string wrong_type(const Json& v, std::string_view expected) {
  return "invalid type: " + std::string(kind_of(v)) + ", expected " + std::string(expected);
}

}  // namespace

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

const Json* member(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  const auto it = payload.find(std::string(key));
  if (it == payload.end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<const Json*, std::string> Args::required(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) {
    return std::unexpected(arg_error(command_, key,
                                     "command " + command_ + " missing required key " +
                                         std::string(key)));
  }
  return v;
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return std::unexpected(arg_error(command_, key, wrong_type(**v, "a string")));
  return (*v)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Args::optional_string(
    std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return std::unexpected(arg_error(command_, key, wrong_type(*v, "a string")));
  return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::optional<bool>, std::string> Args::optional_bool(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<bool>();
  if (!v->is_boolean()) {
    return std::unexpected(arg_error(command_, key, wrong_type(*v, "a boolean")));
  }
  return std::optional<bool>(v->get<bool>());
}

std::expected<std::uint64_t, std::string> Args::u64(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if ((*v)->is_number_unsigned()) return (*v)->get<std::uint64_t>();
  if ((*v)->is_number_integer() && (*v)->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>((*v)->get<std::int64_t>());
  }
  return std::unexpected(arg_error(command_, key, wrong_type(**v, "u64")));
}

std::expected<std::optional<double>, std::string> Args::optional_number(
    std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return std::optional<double>();
  if (!v->is_number()) return std::unexpected(arg_error(command_, key, wrong_type(*v, "a number")));
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::unexpected(arg_error(command_, key, "not a finite number"));
  return std::optional<double>(d);
}

std::expected<Json, std::string> Args::optional_object(std::string_view key) const {
  const Json* v = member(payload_, key);
  if (!v) return Json::object();
  if (!v->is_object()) return std::unexpected(arg_error(command_, key, wrong_type(*v, "a map")));
  return *v;
}

}  // namespace shell::plugins::support
