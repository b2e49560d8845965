#include "app_opener.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_open(Operands operands, ax::Platform& p) {
  if (operands.size() != 1) return usage_error(open_verb);
  auto opened = axolin::open_application(p, operands[0]);
  if (!opened) return acting_failure(axolin::AxolinError::from(opened.error()));
  // A freshly started application needs a moment before it shows a window.
  std::int64_t windows = window_count(p, opened->pid);
  for (int i = 0; i < 60 && windows == 0; ++i) {
    p.clock.sleep(std::chrono::milliseconds(50));
    windows = window_count(p, opened->pid);
  }
  return Exit{OpenOut{opened->pid, opened->app_name, windows}, 0};
}

}  // namespace

const Verb open_verb{"open", "usage: open <identifier>", run_open};

}  // namespace ulmio::vantor
