// Event escaping: the literal never ends early and reads back as the text (ill-formed UTF-8
// as U+FFFD), and no character that could close a script element appears raw.
#include <cstdint>
#include <string>
#include <string_view>

#include "invariants.h"
#include "js_escape.h"
#include "shell/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string literal = shell::js_string_literal(text);
  fuzz::check(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"',
              "not a literal", literal);
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\\') {
      ++i;  // the escaped character
      continue;
    }
    fuzz::check(c != '"' && c != '<' && c != '>' && c != '&' &&
                    static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                "raw character in the literal", literal);
  }
  fuzz::check(literal.find("\xE2\x80\xA8") == std::string::npos &&
                  literal.find("\xE2\x80\xA9") == std::string::npos,
              "raw line separator in the literal", literal);
  // The escapes are JSON's, so a JSON reader gives the value back.
  const auto value = shell::Json::parse(literal, nullptr, false);
  fuzz::check(value.is_string() && value.get<std::string>() == base::utf8::lossy(text),
              "literal does not read back as the text", literal);
  const std::string script = shell::event_dispatch_script(text);
  fuzz::check(script.find(literal) != std::string::npos, "script does not hold the literal");
  return 0;
}
