/*
 * Decodes UTF-8 one character at a time with ICU's macros, whose negative result for an ill-formed
 * sequence becomes U+FFFD. Checking, replacing and counting all loop over next(), so they agree on
 * where each subpart ends. Their loops finish because next() consumes at least one byte while any
 * remain.
 */
#include "base/utf8.h"

#include <unicode/utf8.h>

#include <climits>

namespace base::utf8 {
namespace {

// ICU's macros index with int32_t.
int32_t length_of(std::string_view s) {
  // Clamping cannot cut off the character being read: the window starts at it, and it needs at
  // most four bytes.
  return s.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX
                                                        : static_cast<int32_t>(s.size());
}

}  // namespace

char32_t next(std::string_view s, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  // Long texts are read through a window, so the int32_t index never overflows.
  const std::size_t base = pos;
  const auto* window = bytes + base;
  const int32_t length = length_of(s.substr(base));
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(window, i, length, c);
  pos = base + static_cast<std::size_t>(i);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

char32_t previous(std::string_view s, std::size_t& pos) {
  // A character is at most four bytes; look back no further than that window needs.
  const std::size_t start = pos > 4 ? pos - 4 : 0;
  const auto* window = reinterpret_cast<const uint8_t*>(s.data()) + start;
  int32_t i = static_cast<int32_t>(pos - start);
  UChar32 c = 0;
  U8_PREV(window, 0, i, c);
  pos = start + static_cast<std::size_t>(i);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    // A U+FFFD present in the text decodes to the same value as an error, so the consumed bytes
    // decide: EF BF BD is well-formed, a lone FF is not.
    if (next(s, i) == kReplacement && s.substr(at, i - at) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string lossy(std::string_view s) {
  if (is_valid(s)) return std::string(s);  // the common case: nothing to replace
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = next(s, i);
    if (c == kReplacement) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(at, i - at));
    }
  }
  return out;
}

std::size_t count(std::string_view s) {
  std::size_t n = 0;
  // next() advances i: "a\xE2\x82" moves it to 1, then 3, giving 2.
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

void append(std::string& out, char32_t c) {
  // The macro below does no checking, so surrogates and too-large values must be replaced first.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace base::utf8
