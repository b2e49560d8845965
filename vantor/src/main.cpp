// vantor: one operation on another application per run, reported as one JSON document.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ax/platform.h"
#include "run.h"

namespace {

// VANTOR_NO_ACCESSIBILITY_CACHE=1 reads every element by itself, to compare with the read
// through the applications' caches.
ulmio::ax::LinuxOptions linux_options() {
  ulmio::ax::LinuxOptions options;
  const char* off = std::getenv("VANTOR_NO_ACCESSIBILITY_CACHE");
  options.use_accessibility_cache = !(off && std::strcmp(off, "1") == 0);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ulmio;
  // A reader that went away must not kill the run before it can end normally.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vantor::StdoutOutput out;
  try {
    ax::LinuxServices services(linux_options());
    ax::Platform platform = services.platform();
    return vantor::run(args, platform, out);
  } catch (const std::exception& e) {
    vantor::emit(out, vantor::ErrorOut{std::string("Internal SDK error: ") + e.what()});
  } catch (...) {
    vantor::emit(out, vantor::ErrorOut{"Internal SDK error: unexpected failure"});
  }
  return 1;
}
