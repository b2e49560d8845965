/*
 * Turns JSON values into typed command arguments and builds the error texts for values that do not
 * fit. Each reader tests the JSON kind first and returns either the value or a reason; the reason
 * comes from invalid_type or invalid_value, which name the offending value through describe.
 * argument_error then sets such a reason beside its key and command. Separately, repeated_keys
 * scans raw JSON text, because a parsed object keeps one value per key and no longer shows
 * duplicates.
 */
#include "shell/arguments.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "base/utf8.h"

namespace shell::arguments {
namespace {

using Fail = std::unexpected<Reason>;

// An integer of type T: another kind (a fraction included) is the wrong type, an integer
// outside T's range the wrong value.
template <class T>
std::expected<T, Reason> read_integer(const Json& v, std::string_view name) {
  // True for both the signed and the unsigned storage kind. A number written 1.0 is stored as
  // floating point, so it fails here although its value is whole.
  if (!v.is_number_integer()) return Fail(invalid_type(v, name));
  // Non-negative values are compared as uint64, since an unsigned one above the int64 maximum
  // would turn negative if read as signed. With T = int32, 2147483648 is one past the maximum and
  // gives an invalid value.
  if (v.is_number_unsigned() || v.get<std::int64_t>() >= 0) {
    const auto u = v.is_number_unsigned() ? v.get<std::uint64_t>()
                                          : static_cast<std::uint64_t>(v.get<std::int64_t>());
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return Fail(invalid_value(v, name));
    }
    return static_cast<T>(u);
  }
  const auto i = v.get<std::int64_t>();
  // Only negative numbers get this far, so the lower bound alone matters. For an unsigned T that
  // bound is 0, which refuses -1.
  if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
    return Fail(invalid_value(v, name));
  return static_cast<T>(i);
}

// Follows the SAX events far enough to see the keys of one member object of the top level.
class RepeatedKeyFinder final : public nlohmann::json_sax<Json> {
 public:
  explicit RepeatedKeyFinder(std::string_view member) : member_(member) {}
  std::vector<std::string> repeated;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Arrays count towards the depth too. Under a top-level object, depth 2 therefore means an
  // object that is itself the value of a top-level key; objects inside an array member start at
  // depth 3.
  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 2 && top_key_ == member_) {
      in_member_ = true;
      seen_.clear();
      repeated.clear();  // a repeated member: its last appearance is the one read
    }
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) top_key_ = k;
    // Insertion fails for a key already seen, so a key written three times is listed twice. Keys
    // of objects nested in the member are deeper than 2 and are not looked at.
    if (depth_ == 2 && in_member_ && !seen_.insert(k).second) repeated.push_back(k);
    return true;
  }
  bool end_object() override {
    if (depth_ == 2) in_member_ = false;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  std::string member_;
  std::string top_key_;
  std::size_t depth_ = 0;
  bool in_member_ = false;
  std::set<std::string> seen_;
};

}  // namespace

std::vector<std::string> repeated_keys(std::string_view json_text, std::string_view member) {
  RepeatedKeyFinder finder(member);
  const bool parsed = Json::sax_parse(json_text, &finder, Json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  // Malformed text gives the same empty list as text without duplicates, so an empty result does
  // not show that the text parsed.
  if (!parsed) return {};
  return std::move(finder.repeated);
}

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string escaped_text(std::string_view s) { return base::utf8::escaped(s); }

std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  // next moves i past the character it reads, so the loop header has no increment of its own.
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = base::utf8::next(s, i);
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else
      base::utf8::append_shown(out, c);
  }
  out += "\"";
  return out;
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back to the value, then laid out as a plain decimal.
  char buf[64];
  // Scientific form always has one digit before the point, which makes the layout below a matter
  // of moving the point. The shortest form of a double is far below 64 characters, so the
  // conversion cannot run out of room.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e_pos)) {
    if (ch != '.') digits.push_back(ch);
  }
  int exponent = 0;
  auto exp_text = sci.substr(e_pos + 1);
  // from_chars accepts a leading minus but not a plus, and to_chars writes "e+03".
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point >= length) {
    // 1500 arrives as 1.5e+03: digits "15", point 4, so two zeros are added and the result is
    // "1500.0".
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0) {
    // 1.5 has digits "15" and point 1, so the split falls after the first digit.
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  } else {
    // 0.05 arrives as 5e-02: digits "5", point -1, so one zero goes between "0." and the digit.
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  }
  return out;
}

std::string describe(const Json& value) {
  using T = Json::value_t;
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
  // Only a discarded value reaches this; the other kinds have returned above.
  return "unit value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

std::expected<std::string, Reason> read_string(const Json& v) {
  if (!v.is_string()) return Fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<bool, Reason> read_bool(const Json& v) {
  if (!v.is_boolean()) return Fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::expected<std::int32_t, Reason> read_i32(const Json& v) {
  return read_integer<std::int32_t>(v, "i32");
}
std::expected<std::uint32_t, Reason> read_u32(const Json& v) {
  return read_integer<std::uint32_t>(v, "u32");
}
std::expected<std::uint64_t, Reason> read_u64(const Json& v) {
  return read_integer<std::uint64_t>(v, "u64");
}

// One item that is not a string fails the whole list, and the reason describes that item without
// its position. An empty array gives an empty list.
std::expected<std::vector<std::string>, Reason> read_string_list(const Json& v) {
  if (!v.is_array()) return Fail(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    auto s = read_string(item);
    if (!s) return Fail(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace shell::arguments
