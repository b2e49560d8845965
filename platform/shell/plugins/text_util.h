#pragma once
// Text helpers of the plugins.
#include <string>
#include <string_view>

namespace shell::plugins::text {

// `s` with every invalid UTF-8 sequence replaced by U+FFFD, so it can always be sent as JSON.
std::string valid_utf8(std::string s);

// ASCII lower case.
std::string ascii_lower(std::string_view s);

}  // namespace shell::plugins::text
