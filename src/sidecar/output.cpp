/*
 * Turns the raw bytes of a finished helper into text and picks its result out of them.
 * decode_utf8_lossy comes first, on the whole output; last_json_line then walks the lines from the
 * end, trimming each before parsing, so log lines around the result are skipped.
 */
#include "sidecar/output.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.h"

namespace ulmio::sidecar {
std::string decode_utf8_lossy(std::string bytes) {
  if (base::utf8::is_valid(bytes)) return bytes;  // the usual case: already valid, no copy
  return base::utf8::lossy(bytes);
}

std::optional<shell::Json> last_json_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    // At end 0, end - 1 would wrap to npos and find the last newline again, looping forever. For
    // "{}\nlog\n" the lines tried are "", "log" and "{}".
    std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty()) {
      auto value = shell::Json::parse(line, nullptr, /*allow_exceptions=*/false);
      // A bare scalar counts too: a line "null" returns a JSON null, which differs from nullopt.
      if (!value.is_discarded()) return value;
    }
    if (nl == std::string_view::npos) return std::nullopt;
    end = nl;
  }
}

std::string status_text(std::optional<std::int32_t> code) {
  return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}

// U+200B and U+FEFF are not in this set, so trimming stops at them.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  // An ill-formed sequence reads as U+FFFD, which is no white space, so trimming stops there.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_space(base::utf8::next(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end;
    // The second test keeps a backward step from crossing into what the first loop removed.
    if (!is_unicode_space(base::utf8::previous(text, start)) || start < begin) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string unicode_lower(std::string_view text) {
  // Fast path: ASCII needs no tables.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps "ÉI" at "éi" even where the default locale is Turkish. The result can
  // grow: U+0130 takes two bytes, its lower case three.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace ulmio::sidecar
