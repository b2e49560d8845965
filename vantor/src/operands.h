#pragma once
// Reading the numeric operands of the command line.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ulmio::vantor {

// A decimal 32-bit integer with an optional sign and nothing else.
std::optional<std::int32_t> parse_int32(std::string_view text);
// A positive 32-bit process id.
std::optional<std::int32_t> parse_pid(std::string_view text);
// A finite number as strtod reads it in the C locale, the whole operand, no leading white space.
std::optional<double> parse_coord(std::string_view text);

}  // namespace ulmio::vantor
