#pragma once
// The one way text reaches JavaScript that the shell evaluates in a page.
#include <string>
#include <string_view>

namespace shell {

// A double-quoted JavaScript string literal whose value is exactly `text` (UTF-8 in, the same
// code points out). Quotes, backslashes, control characters, U+2028/U+2029 and the characters
// that could close a surrounding script element ("<", ">", "&") are written as escapes, so the
// literal can never end early, whatever the text holds. Ill-formed UTF-8 becomes U+FFFD, one
// for each maximal subpart (base/utf8.h).
std::string js_string_literal(std::string_view text);

// The script that hands one event to the page's dispatcher. The JSON text is passed as a string
// literal and parsed in the page, so the payload is data, never code.
std::string event_dispatch_script(std::string_view event_json);

}  // namespace shell
