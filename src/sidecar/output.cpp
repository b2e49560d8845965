#include "sidecar/output.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace ulmio::sidecar {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 together with the length of
// the maximal invalid prefix in `bad` (at least 1), so that one U+FFFD stands
// for each such prefix.
std::size_t valid_sequence(std::string_view s, std::size_t i,
                           std::size_t &bad) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80)
    return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF)
    need = 2;
  else if (b == 0xE0)
    need = 3, lo = 0xA0;
  else if (b >= 0xE1 && b <= 0xEC)
    need = 3;
  else if (b == 0xED)
    need = 3, hi = 0x9F;
  else if (b >= 0xEE && b <= 0xEF)
    need = 3;
  else if (b == 0xF0)
    need = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3)
    need = 4;
  else if (b == 0xF4)
    need = 4, hi = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    auto c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return need;
}

} // namespace

std::string decode_utf8_lossy(std::string bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0)
      break;
    i += n;
  }
  if (i == bytes.size())
    return bytes; // the usual case: already valid, no copy

  std::string out(bytes, 0, i);
  out.reserve(bytes.size() + 16);
  while (i < bytes.size()) {
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

std::optional<shell::Json> last_json_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    std::size_t nl =
        end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty()) {
      auto value =
          shell::Json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (!value.is_discarded())
        return value;
    }
    if (nl == std::string_view::npos)
      return std::nullopt;
    end = nl;
  }
}

std::string status_text(std::optional<std::int32_t> code) {
  return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t &len) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (need == 1 || i + need > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t c = b & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  len = need;
  return c;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 1;
    if (!is_unicode_space(decode_at(text, begin, len)))
      break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    std::size_t len = 1;
    char32_t c = decode_at(text, start, len);
    if (start + len != end || !is_unicode_space(c))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string unicode_lower(std::string_view text) {
  // Fast path: ASCII needs no tables.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (auto &c : out)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

} // namespace ulmio::sidecar
