#pragma once
// Text helpers of the plugins.
#include <string>
#include <string_view>

namespace shell::plugins::text {

// `s` with each ill-formed UTF-8 subpart replaced by U+FFFD (base/utf8.h), so it can always be
// sent as JSON.
std::string valid_utf8(std::string s);

// ASCII lower case.
std::string ascii_lower(std::string_view s);

}  // namespace shell::plugins::text
