#pragma once
// Brings a brixel report under the result budget.
#include <cstddef>

#include "shell/json.h"

namespace ulmio::browser {

inline constexpr std::size_t kResultBudget = 13000;

// Removes every member named "lifecycle", at any depth.
void strip_lifecycle(shell::Json& value);

// The value itself when its compact text fits `budget`; otherwise shrunk step by step:
// references dropped, the snapshot text cut, long strings cut, and as a last resort a
// replacement object holding the start of the value's text.
shell::Json cap_payload(shell::Json value, std::size_t budget);

}  // namespace ulmio::browser
