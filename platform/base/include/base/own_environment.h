#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Environment variables the application sets only for the processes of its own engine (WebKit's
// processes inherit the environment). Programs started for the user leave them out, so that they
// run as they would have without us.

// Sets `name` to `value` unless whoever started the application set it already, and remembers
// that programs started for the user must not inherit it. Call before other threads start.
void set_for_own_processes(std::string_view name, std::string_view value);

// The names set by set_for_own_processes.
std::vector<std::string> own_process_variables();

// Whether `entry` ("NAME=value", or a bare name) is one of them.
bool is_own_process_variable(std::string_view entry);

}  // namespace base
