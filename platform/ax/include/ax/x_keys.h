#pragma once
// Translating key codes and characters to X keysyms. Key codes are virtual key codes in the
// ANSI-keyboard numbering that the helper's callers use (36 is Return, 53 Escape).
#include <cstdint>
#include <optional>
#include <string>

namespace ulmio::ax {

std::optional<unsigned long> keysym_for_key_code(std::uint16_t key_code);
// The keysym that types this character; nullopt for control characters without a key.
std::optional<unsigned long> keysym_for_scalar(char32_t scalar);
// The scalar held by one key event's UTF-16 units (one unit, or a surrogate pair).
std::optional<char32_t> scalar_of_utf16(const std::u16string& units);

}  // namespace ulmio::ax
