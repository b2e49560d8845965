/*
 * Checks the parsers that turn command-line text into a pid, a 32-bit integer or a coordinate.
 * Each returns an empty optional unless the whole text is a valid value in range, so spaces or
 * trailing characters reject it. The tables pair each input with its expected value, and an empty
 * value stands for rejection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "operands.h"

using namespace ulmio::vantor;

TEST(Operands, PidAcceptsSignedDecimalAbove0Only) {
  struct Case {
    const char* text;
    std::optional<int> pid;
  };
  // Leading zeros stay decimal, so "007" is 7, while the hexadecimal form is refused. The largest
  // accepted value is 2147483647, and one more must be rejected rather than wrap.
  const Case cases[] = {{"5", 5},
                        {"+5", 5},
                        {"0", {}},
                        {"-3", {}},
                        {"+0", {}},
                        {"-0", {}},
                        {"12a", {}},
                        {" 5", {}},
                        {"5 ", {}},
                        {"", {}},
                        {"+", {}},
                        {"0x10", {}},
                        {"2147483647", 2147483647},
                        {"2147483648", {}},
                        {"007", 7},
                        {"99999999999999999999", {}}};
  for (const auto& c : cases) {
    auto got = parse_pid(c.text);
    EXPECT_EQ(got.has_value(), c.pid.has_value()) << c.text;
    // Reads the values only when both exist; a mismatch in presence has already been reported
    // above.
    if (got && c.pid) {
      EXPECT_EQ(*got, *c.pid) << c.text;
    }
  }
}

TEST(Operands, Int32TakesTheFullSignedRange) {
  // Both sides of the lower limit: the smallest 32-bit value parses and the next one down does
  // not.
  EXPECT_EQ(parse_int32("-2147483648"), std::optional<std::int32_t>(-2147483648));
  EXPECT_FALSE(parse_int32("-2147483649"));
  EXPECT_FALSE(parse_int32("3.5"));
  EXPECT_EQ(parse_int32("-3"), std::optional<std::int32_t>(-3));
}

TEST(Operands, CoordReadsLikeStrtodButWholeAndFinite) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Hexadecimal floats are accepted: "0x1p3" is 1 times 2 to the power 3, so 8. "1e999" is well
  // formed but too large for a double, so it fails like the spelled-out infinities.
  const Case cases[] = {{"1e3", 1000}, {"-0.5", -0.5}, {"0x10", 16}, {"10", 10},  {"0x1p3", 8},
                        {".5", 0.5},   {"+7", 7},      {"nan", {}},  {"inf", {}}, {"-infinity", {}},
                        {"", {}},      {" 1", {}},     {"\t1", {}},  {"1 ", {}},  {"1,5", {}},
                        {"1e999", {}}, {"abc", {}}};
  for (const auto& c : cases) {
    auto got = parse_coord(c.text);
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
    }
  }
  // The C locale's point, whatever the process locale says.
  EXPECT_EQ(parse_coord(std::string("1.25")), std::optional<double>(1.25));
}
