#pragma once
// AT-SPI roles and states in the terms the AX attributes use.
#include <cstdint>
#include <string_view>

namespace ulmio::ax::atspi {

// The AX role name of an AT-SPI role; `states` decides text field against text area.
std::string_view ax_role_for(std::uint32_t atspi_role, std::uint64_t states);

bool has_state(std::uint64_t states, int state);

enum class ValueKind { none, text, static_text, toggle, number };
// Which AX value an element of this AX role carries.
ValueKind value_kind_for(std::string_view ax_role);

}  // namespace ulmio::ax::atspi
