#include "text_util.h"

#include "base/utf8.h"

namespace shell::plugins::text {

std::string valid_utf8(std::string s) {
  if (base::utf8::is_valid(s)) return s;  // the common case: nothing to replace
  return base::utf8::lossy(s);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace shell::plugins::text
