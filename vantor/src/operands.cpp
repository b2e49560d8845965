/*
 * Reads numeric operands strictly: a parser takes the whole text or answers nullopt, and parse_pid
 * narrows parse_int32 to values above zero.
 */
#include "operands.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <string>

namespace ulmio::vantor {

std::optional<std::int32_t> parse_int32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    magnitude = magnitude * 10 + std::uint64_t(c - '0');
    // Stopping past 2^31 after each digit keeps the next multiply far from 64-bit overflow,
    // however long the operand is.
    if (magnitude > 2147483648ULL) return std::nullopt;
  }
  // Negating in 64 bits admits "-2147483648"; an unsigned "2147483648" also leaves the loop and is
  // refused on the next line.
  if (negative) return std::int32_t(-std::int64_t(magnitude));
  if (magnitude > 2147483647ULL) return std::nullopt;
  return std::int32_t(magnitude);
}

std::optional<std::int32_t> parse_pid(std::string_view s) {
  auto v = parse_int32(s);
  if (!v || *v <= 0) return std::nullopt;
  return v;
}

std::optional<double> parse_coord(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // strtod skips leading white space by itself, so it has to be refused beforehand.
  switch (s.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r': return std::nullopt;
    default: break;
  }
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string text(s);
  // An operand with an embedded NUL cannot be read whole.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  char* end = nullptr;
  double v = strtod_l(text.c_str(), &end, c_locale);
  // strtod also accepts "nan" and turns "1e999" into infinity; isfinite refuses both.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace ulmio::vantor
