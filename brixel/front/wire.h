// What the front and the session daemon say to each other (the daemon's side is src/front.ts):
// one request line carrying the whole run as bytes, and a reply of keep-alive newlines, a header
// line and the run's standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "command_line.h"

namespace brixel_front {

// The environment variables that change what a run does once its daemon runs (where files live,
// which browser, how long actions wait). The rest only matter to a daemon being started.
inline constexpr std::string_view kForwardedEnv[] = {
    "HOME", "XDG_RUNTIME_DIR",        "XDG_CONFIG_HOME",   "XDG_DATA_HOME", "TMPDIR", "TMP",
    "TEMP", "BRIXEL_DEFAULT_TIMEOUT", "BRIXEL_CHROME_PATH"};

struct ForwardedRun {
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> env;  // only the variables that are set
  std::optional<std::string> stdin_bytes;
};

// The request line, newline included.
std::string encode_request(const ForwardedRun& run);

// The daemon ran the command: print `output`, exit with `exit_code`.
struct Finished {
  int exit_code;
  std::string output;
};
// The daemon does not serve this run: the Node program takes it.
struct Elsewhere {};
// More bytes are needed.
struct Incomplete {};

using ReplyState = std::variant<Incomplete, Finished, Elsewhere>;

// Reads the reply as it arrives. A header it does not know (a daemon of another make) counts as
// Elsewhere, so the Node program, which speaks every daemon's language, takes the run.
class ReplyReader {
 public:
  ReplyState feed(std::string_view bytes);

 private:
  std::string buffer_;
  std::optional<std::uint64_t> body_size_;
  int exit_code_ = 1;
};

// What the program prints for a run that failed before its daemon answered: the human line
// (without --json) and the report, kept within --max-output as the program keeps it.
std::string failure_output(std::string_view error, const CommandLine& line);

}  // namespace brixel_front
