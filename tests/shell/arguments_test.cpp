// The argument reasons of every IPC command: how a value is named and how a fraction is written.
#include "shell/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using shell::Json;
namespace arguments = shell::arguments;

// As the JSON reader writes a fraction: the shortest digits that read back, never an exponent,
// always a decimal point.
TEST(ArgumentReasons, FloatsAreWrittenWithTheShortestDigitsAndNoExponent) {
  // Shortest digits are padded with zeros, not with the exact value: 2 to the 64th ends in 551616,
  // but 17 digits identify it, so 552000 is written. The largest double is 17 digits and 292
  // zeros; the smallest has 323 zeros before its 5.
  const std::vector<std::pair<double, std::string>> cases = {
      {3.5, "3.5"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "10000000000000000.0"},
      {1.5e16, "15000000000000000.0"},
      {1e20, "100000000000000000000.0"},
      {18446744073709551616.0, "18446744073709552000.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "0.000001"},
      {1.5e-7, "0.00000015"},
      {1.7976931348623157e308, "17976931348623157" + std::string(292, '0') + ".0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(arguments::float_text(value), text) << value;
}

TEST(ArgumentReasons, ValuesAreNamedAsTheReaderNamesThem) {
  // The lowest 64-bit integer is written as a subtraction because its digits without the sign do
  // not fit a long long. In strings, quotes, backslashes and newlines get short escapes, while
  // characters that would be invisible, such as U+202E, are shown by their code in hexadecimal.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(nullptr), "null"},
      {Json(false), "boolean `false`"},
      {Json(18446744073709551615ull), "integer `18446744073709551615`"},
      {Json(-9223372036854775807ll - 1), "integer `-9223372036854775808`"},
      {Json(2.0), "floating point `2.0`"},
      {Json("a\"b\\c\nd\x7f"), R"(string "a\"b\\c\nd\u{7f}")"},
      {Json("\xE2\x80\xAE"
            "rtl\xC2\xAD"),
       R"(string "\u{202e}rtl\u{ad}")"},
      {Json::array(), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(arguments::describe(value), text) << value;
}

TEST(ArgumentReaders, IntegersOutOfRangeAreTheWrongValueAndFractionsTheWrongType) {
  // An integer outside the range has the right type and a wrong value. 1.0 is refused by type even
  // though it is whole, so the reader does not convert fractions.
  EXPECT_EQ(arguments::read_u64(Json(-1)).error(), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(arguments::read_u64(Json(1.0)).error(),
            "invalid type: floating point `1.0`, expected u64");
  EXPECT_EQ(*arguments::read_u64(Json(18446744073709551615ull)), 18446744073709551615ull);
  // 4294967296 is one above the largest u32, and the i32 case below is one under the smallest;
  // that smallest value itself is accepted.
  EXPECT_EQ(arguments::read_u32(Json(4294967296ll)).error(),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(arguments::read_i32(Json(-2147483649ll)).error(),
            "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(*arguments::read_i32(Json(-2147483648ll)), INT32_MIN);
  // The reason names the element that failed, not the list around it.
  EXPECT_EQ(arguments::read_string_list(Json::array({"a", 1})).error(),
            "invalid type: integer `1`, expected a string");
}

TEST(ArgumentErrors, KeyAndCommandInBackquotes) {
  // The key and command appear twice because argument_error puts its own prefix before the reason,
  // and the reason from missing_key already names both.
  EXPECT_EQ(
      arguments::argument_error("open_app", "name", arguments::missing_key("open_app", "name")),
      "invalid args `name` for command `open_app`: command open_app missing required key name");
}

}  // namespace
