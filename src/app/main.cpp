#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/log_file.h"
#include "app/run.h"

namespace {
// glibc gives each thread that allocates while the others hold their arenas an arena of its own,
// up to eight per core, and an arena never returns what lies below its top. The app's short-lived
// threads (one per HTTP transfer, the worker pool) left a handful of them holding 1-2 MiB each at
// rest. Two arenas are enough for threads that mostly wait. A value set in the environment wins.
void limit_malloc_arenas() {
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 2);
}
}  // namespace

int main(int argc, char** argv) {
  limit_malloc_arenas();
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
