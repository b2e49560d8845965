// The few parts of a brixel command line that the front needs: which session the run is for, how
// its report is printed, and whether it reads standard input. Anything it does not understand is
// left to the Node program, which owns the command line and its error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brixel_front {

struct CommandLine {
  bool json = false;
  std::string session = "default";
  std::optional<std::string> profile;
  std::optional<std::uint64_t> max_output;
  std::string verb;
  // Only a batch reads standard input; other runs never wait on it.
  bool reads_stdin = false;
};

// The run's options, or nullopt when the Node program should take the run as it is: a usage
// error in the global options, no verb, `install`, or a batch with options it would refuse.
std::optional<CommandLine> read_command_line(const std::vector<std::string>& args);

}  // namespace brixel_front
