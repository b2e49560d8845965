#pragma once
// The argument checks both helper clients make before a helper starts. Pure functions.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ulmio::sidecar {

using Check = std::expected<void, std::string>;

// "<name> too long: <length> chars (max <max>)" when length > max. Lengths are UTF-8 bytes.
Check check_len(std::string_view name, std::size_t length, std::size_t max);
inline Check check_len(std::string_view name, std::string_view value, std::size_t max) {
  return check_len(name, value.size(), max);
}

}  // namespace ulmio::sidecar
