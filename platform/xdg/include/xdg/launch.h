#pragma once
// Starting programs for the user without waiting for them: stdio on /dev/null, a session of
// their own, nothing of ours inherited. The programs never become our zombies.
#include <expected>
#include <string>

namespace xdg {

// Launches the desktop entry in `entry_file` as the desktop would; the program's process id
// (0 when GIO does not report one).
std::expected<int, std::string> launch_entry(const std::string& entry_file);

// Starts the program at `path` with no arguments; its process id.
std::expected<int, std::string> launch_program(const std::string& path);

}  // namespace xdg
