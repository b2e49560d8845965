#pragma once
// Synthesised mouse, scroll, key and text input, and the key-name table.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ax/platform.h"
#include "axolin_error.h"

namespace ulmio::axolin {

// Virtual key codes (ANSI keyboard numbering).
inline constexpr std::uint16_t KEY_RETURN = 36;
inline constexpr std::uint16_t KEY_TAB = 48;
inline constexpr std::uint16_t KEY_SPACE = 49;
inline constexpr std::uint16_t KEY_DELETE = 51;
inline constexpr std::uint16_t KEY_ESCAPE = 53;
inline constexpr std::uint16_t KEY_ARROW_LEFT = 123;
inline constexpr std::uint16_t KEY_ARROW_RIGHT = 124;
inline constexpr std::uint16_t KEY_ARROW_DOWN = 125;
inline constexpr std::uint16_t KEY_ARROW_UP = 126;
inline constexpr std::uint16_t KEY_PAGE_UP = 116;
inline constexpr std::uint16_t KEY_PAGE_DOWN = 121;
inline constexpr std::uint16_t KEY_HOME = 115;
inline constexpr std::uint16_t KEY_END = 119;
inline constexpr std::uint16_t KEY_FORWARD_DELETE = 117;

using InputResult = std::expected<void, AxolinError>;

InputResult move_mouse(ax::Platform& p, ax::Point point);
InputResult click_mouse(ax::Platform& p, ax::Point point);
InputResult double_click_mouse(ax::Platform& p, ax::Point point);
InputResult right_click_mouse(ax::Platform& p, ax::Point point);
InputResult scroll_wheel(ax::Platform& p, ax::Point point, std::int32_t delta_y,
                         std::int32_t delta_x);
InputResult press_key(ax::Platform& p, std::uint16_t key_code, std::uint64_t flags);
InputResult write_text(ax::Platform& p, std::string_view text);

// A name of the key-name table (matched in lower case), else a decimal key code.
std::optional<std::uint16_t> map_key_name_to_key_code(ax::Log& log, std::string_view name);
// The event flag of one modifier name (matched in lower case).
std::optional<std::uint64_t> modifier_flag(std::string_view name);

}  // namespace ulmio::axolin
