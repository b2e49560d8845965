/*
 * Turns numbers into text and cleans, trims, lowercases and cuts UTF-8 strings. The scalar-based
 * helpers share one path: scalars_of decodes, replacing malformed input with U+FFFD, and
 * append_utf8 encodes again. Lowercasing and grapheme cutting go through ICU's UTF-16 strings
 * instead.
 */
#include "text_format.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ulmio::axolin {

std::string format_coordinate(double value) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  std::string text(buf.data(), end);
  // Infinity and NaN leave here, or "inf" would become "inf.0".
  if (!std::isfinite(value)) return text;
  // 10 prints as "10" and becomes "10.0"; 1e+22 already has an exponent and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string format_point(double x, double y) {
  return "(" + format_coordinate(x) + ", " + format_coordinate(y) + ")";
}

std::string format_fixed(double value, int decimals) {
  std::array<char, 64> buf{};
  int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
  return std::string(buf.data(), n > 0 ? std::size_t(n) : 0);
}

std::u32string scalars_of(std::string_view s) {
  std::u32string out;
  int32_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  while (i < len) {
    UChar32 c;
    // U8_NEXT moves i past what it read even when the bytes are malformed, giving a negative c, so
    // the loop always ends.
    U8_NEXT(p, i, len, c);
    out.push_back(c < 0 ? U'\uFFFD' : char32_t(c));
  }
  return out;
}

static void append_utf8(std::string& out, char32_t c) {
  std::array<uint8_t, 4> buf{};
  int32_t n = 0;
  UBool err = false;
  U8_APPEND(buf.data(), n, 4, c, err);
  if (err) return;  // not a scalar; never the case for decoded text
  out.append(reinterpret_cast<const char*>(buf.data()), std::size_t(n));
}

std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : scalars_of(s)) append_utf8(out, c);
  return out;
}

std::string trim_white(std::string_view s) {
  // Works on scalars because some white space takes several bytes in UTF-8. Text that is all white
  // space gives an empty string.
  std::u32string u = scalars_of(s);
  std::size_t b = 0, e = u.size();
  while (b < e && u_isUWhiteSpace(UChar32(u[b]))) ++b;
  while (e > b && u_isUWhiteSpace(UChar32(u[e - 1]))) --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) append_utf8(out, u[i]);
  return out;
}

std::string lowercase(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string last_graphemes(std::string_view s, std::size_t count) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return std::string(s);
  it->setText(u);
  // Steps back one boundary per character. For "ab" and a count of 3, seen stops at 2 and the
  // whole text is returned; a count of 0 returns nothing.
  std::size_t seen = 0;
  int32_t pos = it->last();
  int32_t start = pos;
  while (seen < count) {
    int32_t prev = it->previous();
    if (prev == icu::BreakIterator::DONE) break;
    start = prev;
    ++seen;
  }
  if (seen < count) return valid_utf8(s);
  std::string out;
  u.tempSubString(start).toUTF8String(out);
  return out;
}

std::u16string utf16_of_scalar(char32_t c) {
  if (c < 0x10000) return std::u16string(1, char16_t(c));
  // U+1F600 leaves 0xF600: the high ten bits 0x3D give 0xD83D, the low ten 0x200 give 0xDE00.
  c -= 0x10000;
  return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

}  // namespace ulmio::axolin
