#pragma once
// Text helpers shared by the package's progress lines and records.
#include <cstddef>
#include <string>
#include <string_view>

namespace ulmio::axolin {

// Shortest decimal text that reads back to the same value, always with a fractional part
// ("10.0", "12.5").
std::string format_coordinate(double value);
// "(x, y)" with both coordinates as above.
std::string format_point(double x, double y);
// printf-style fixed decimals ("%.2f", "%.3f").
std::string format_fixed(double value, int decimals);
// Trims Unicode white space and line breaks from both ends.
std::string trim_white(std::string_view text);
// Unicode lower case, independent of the locale.
std::string lowercase(std::string_view text);
// The last `count` user-perceived characters (extended grapheme clusters).
std::string last_graphemes(std::string_view text, std::size_t count);
// Replaces invalid UTF-8 sequences by U+FFFD.
std::string valid_utf8(std::string_view text);
// UTF-16 code units of each Unicode scalar, in order.
std::u16string utf16_of_scalar(char32_t scalar);
std::u32string scalars_of(std::string_view utf8);

}  // namespace ulmio::axolin
