#pragma once
// What /proc tells about processes.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xdg {

// The process exists and has not ended (neither a zombie nor dead).
bool process_alive(int pid);

// The target of /proc/PID/exe, as the kernel shows it (" (deleted)" included).
std::optional<std::string> process_executable(int pid);

// The kernel's name for the process (its comm, at most 15 bytes).
std::string process_comm(int pid);

// The process's argv[0].
std::string process_argv0(int pid);

// The process's environment at its start.
std::map<std::string, std::string> process_environment(int pid);

// The processes of the calling user, this process left out.
std::vector<int> user_processes();

// The process runs `program` (a file name): as its executable, its comm (cut to 15 bytes as
// the kernel does) or the file name of its argv[0].
bool process_runs(int pid, const std::string& program);

}  // namespace xdg
