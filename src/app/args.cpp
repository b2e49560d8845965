#include "app/args.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace ulmio::app {
namespace reason {
namespace {

// Code points shown as \u{…}: controls and the invisible format characters, so a reason line
// never carries characters that change how the text around it reads.
bool escaped_code_point(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  if (c == 0xad || c == 0x061c || c == 0x180e) return true;
  if ((c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
      (c >= 0x2060 && c <= 0x206f))
    return true;
  return c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb);
}

// Decodes one UTF-8 sequence at `i`; invalid bytes come back as themselves (never happens for
// text that came out of the JSON parser).
char32_t next_code_point(std::string_view s, std::size_t& i, std::size_t& length) {
  auto b = static_cast<unsigned char>(s[i]);
  length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
  if (i + length > s.size()) length = 1;
  char32_t c = length == 1 ? b : b & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return c;
}

}  // namespace

std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = 1;
    char32_t c = next_code_point(s, i, length);
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (escaped_code_point(c)) {
          char hex[16];
          auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
          out += "\\u{";
          out.append(hex, end);
          out += "}";
        } else {
          out.append(s.substr(i, length));
        }
    }
    i += length;
  }
  out += "\"";
  return out;
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits, then laid out: plain decimals for exponents the eye reads
  // easily, scientific beyond (the layout the web UI has always seen).
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e_pos)) {
    if (ch != '.') digits.push_back(ch);
  }
  int exponent = 0;
  auto exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int k = exponent - (length - 1);  // value = digits × 10^k
  const int kk = length + k;              // position of the decimal point
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

std::string describe(const shell::Json& value) {
  using T = shell::Json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case T::string: return "string " + quoted_text(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
    case T::discarded: break;
  }
  return "unit value";
}

std::string invalid_type(const shell::Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const shell::Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace reason

namespace {

using shell::Json;
using Read = std::expected<ArgValue, std::string>;
using Reason = std::unexpected<std::string>;

Read read_string(const Json& v) {
  if (!v.is_string()) return Reason(reason::invalid_type(v, "a string"));
  return v.get<std::string>();
}

Read read_bool(const Json& v) {
  if (!v.is_boolean()) return Reason(reason::invalid_type(v, "a boolean"));
  return v.get<bool>();
}

// An integer of type T: another kind (a fraction included) is the wrong type, an integer
// outside T's range the wrong value.
template <class T>
Read read_integer(const Json& v, std::string_view name) {
  if (!v.is_number_integer()) return Reason(reason::invalid_type(v, name));
  if (v.is_number_unsigned() || v.get<std::int64_t>() >= 0) {
    auto u = v.is_number_unsigned() ? v.get<std::uint64_t>()
                                    : static_cast<std::uint64_t>(v.get<std::int64_t>());
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return Reason(reason::invalid_value(v, name));
    return static_cast<T>(u);
  }
  auto i = v.get<std::int64_t>();
  if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
    return Reason(reason::invalid_value(v, name));
  return static_cast<T>(i);
}

Read read_string_list(const Json& v) {
  if (!v.is_array()) return Reason(reason::invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return Reason(reason::invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Read read_value(const Json& v, ArgType type) {
  switch (type) {
    case ArgType::string:
    case ArgType::optional_string: return read_string(v);
    case ArgType::boolean:
    case ArgType::optional_boolean: return read_bool(v);
    case ArgType::optional_u32: return read_integer<std::uint32_t>(v, "u32");
    case ArgType::i32:
    case ArgType::optional_i32: return read_integer<std::int32_t>(v, "i32");
    case ArgType::string_list:
    case ArgType::optional_string_list: return read_string_list(v);
    case ArgType::optional_snapshot_opts: {
      auto opts = browser::read_snapshot_opts(v);
      if (!opts) return Reason(opts.error());
      return *opts;
    }
    case ArgType::batch_steps: {
      auto steps = browser::read_batch_steps(v);
      if (!steps) return Reason(steps.error());
      return *steps;
    }
  }
  return Reason("unknown argument type");
}

bool is_optional(ArgType type) {
  switch (type) {
    case ArgType::optional_string:
    case ArgType::optional_boolean:
    case ArgType::optional_u32:
    case ArgType::optional_i32:
    case ArgType::optional_string_list:
    case ArgType::optional_snapshot_opts: return true;
    default: return false;
  }
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view why) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(why);
  return out;
}

Read read_argument(std::string_view command, const Payload& payload, const ArgSpec& spec) {
  auto fail = [&](std::string_view why) { return Reason(argument_error(command, spec.key, why)); };
  if (payload.raw) {
    return fail("command " + std::string(command) + " expected a value for key " +
                std::string(spec.key) + " but the IPC call used a bytes payload");
  }
  const Json* value = nullptr;
  if (payload.json.is_object()) {
    auto it = payload.json.find(spec.key);
    if (it != payload.json.end()) value = &*it;
  }
  if (is_optional(spec.type)) {
    if (!value || value->is_null()) return ArgValue{};
  } else if (!value) {
    return fail("command " + std::string(command) + " missing required key " + std::string(spec.key));
  }
  auto read = read_value(*value, spec.type);
  if (!read) return fail(read.error());
  return read;
}

}  // namespace ulmio::app
