/*
 * Activates the target, then sets the value of the accessibility element at the given point and
 * reports the focus.
 */
#include "accessibility_actions.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_setvalue(Operands operands, ax::Platform& p) {
  // The count is exact, so a value with spaces has to arrive as one operand; it is passed on
  // unparsed.
  if (operands.size() != 4) return usage_error(setvalue_verb);
  auto target = parse_point_target(operands);
  if (!target) return target.error();
  const auto [pid, x, y] = *target;

  auto warning = activate(p, pid);
  if (!warning) return warning.error();
  if (auto done = axolin::set_accessibility_value(p, pid, {x, y}, operands[3]); !done)
    return acting_failure(done.error());
  return report_focus(p, pid, *warning);
}

}  // namespace

const Verb setvalue_verb{"setvalue", "usage: setvalue <pid> <x> <y> <value>", run_setvalue};

}  // namespace ulmio::vantor
