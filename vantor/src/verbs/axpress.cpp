/*
 * Checks the operands, activates the target, then presses the accessibility element at the given
 * point and reports the focus.
 */
#include "accessibility_actions.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_axpress(Operands operands, ax::Platform& p) {
  // parse_point_target indexes three operands without checking, so the count comes first.
  if (operands.size() != 3) return usage_error(axpress_verb);
  auto target = parse_point_target(operands);
  if (!target) return target.error();
  const auto [pid, x, y] = *target;

  auto warning = activate(p, pid);
  if (!warning) return warning.error();
  if (auto done = axolin::press_accessibility_element(p, pid, {x, y}); !done)
    return acting_failure(done.error());
  return report_focus(p, pid, *warning);
}

}  // namespace

// The extern declaration in verb.h gives this const object external linkage, which the dispatch
// table needs to link.
const Verb axpress_verb{"axpress", "usage: axpress <pid> <x> <y>", run_axpress};

}  // namespace ulmio::vantor
