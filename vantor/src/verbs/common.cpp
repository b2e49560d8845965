#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {

Exit report_focus(ax::Platform& p, int pid, std::optional<std::string> warning) {
  // Give the target a moment to move its focus after the input.
  p.clock.sleep(std::chrono::milliseconds(120));
  return Exit{ActionOut{focused_info(p, pid), std::move(warning)}, 0};
}

}  // namespace ulmio::vantor
