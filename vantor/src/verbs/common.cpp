#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {

// The caller must have checked for at least three operands. They are read left to right, so "0 a
// b" reports the pid, not x.
std::expected<PointTarget, Exit> parse_point_target(Operands operands) {
  auto pid = parse_pid(operands[0]);
  if (!pid) return std::unexpected(fail("invalid pid: " + operands[0], 2));
  auto x = parse_coord(operands[1]);
  if (!x) return std::unexpected(fail("invalid x: " + operands[1], 2));
  auto y = parse_coord(operands[2]);
  if (!y) return std::unexpected(fail("invalid y: " + operands[2], 2));
  return PointTarget{*pid, *x, *y};
}

// The status is 0 even with a warning or when no focused element can be read.
Exit report_focus(ax::Platform& p, int pid, std::optional<std::string> warning) {
  // Give the target a moment to move its focus after the input.
  p.clock.sleep(std::chrono::milliseconds(120));
  return Exit{ActionOut{focused_info(p, pid), std::move(warning)}, 0};
}

}  // namespace ulmio::vantor
