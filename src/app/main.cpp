#include <cstdio>
#include <string_view>

#include "app/log_file.h"
#include "app/run.h"

int main(int argc, char** argv) {
  // The one option: where the log file a user may be asked for lives.
  if (argc == 2 && std::string_view(argv[1]) == "--log-path") {
    std::printf("%s\n", ulmio::app::log_file_path().c_str());
    return 0;
  }
  // Kept to the very end of the process and never torn down: threads may still write to
  // stderr while the process exits.
  [[maybe_unused]] auto* log = ulmio::app::StderrLog::start(ulmio::app::log_file_path()).release();
  return ulmio::app::run();
}
