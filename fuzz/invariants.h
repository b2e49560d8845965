#pragma once
// Checks shared by the fuzz entry points. A broken invariant aborts, which libFuzzer reports
// as a crash with the input that caused it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"

namespace fuzz {

[[noreturn]] inline void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) broken(what, detail);
}

// An error text that goes back to the agent: well-formed UTF-8 with no character that breaks a
// line or turns the text around it (the set that shell::arguments::escaped_text escapes).
inline bool clean_text(std::string_view text) {
  if (!base::utf8::is_valid(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = base::utf8::next(text, i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
    if (c == 0xad || c == 0x061c || c == 0x180e || c == 0xfeff) return false;
    if ((c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
        (c >= 0x2060 && c <= 0x206f) || (c >= 0xfff9 && c <= 0xfffb))
      return false;
  }
  return true;
}

}  // namespace fuzz
