// vantor: one operation on another application per run, reported as one JSON document.
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "ax/platform.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace ulmio;
  // A reader that went away must not kill the run before it can end normally.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  vantor::StdoutOutput out;
  try {
    ax::LinuxServices services;
    ax::Platform platform = services.platform();
    return vantor::run(args, platform, out);
  } catch (const std::exception& e) {
    vantor::emit(out, vantor::ErrorOut{std::string("Internal SDK error: ") + e.what()});
  } catch (...) {
    vantor::emit(out, vantor::ErrorOut{"Internal SDK error: unexpected failure"});
  }
  return 1;
}
