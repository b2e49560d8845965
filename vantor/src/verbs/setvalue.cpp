#include "accessibility_actions.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_setvalue(Operands operands, ax::Platform& p) {
  if (operands.size() != 4) return usage_error(setvalue_verb);
  auto pid = parse_pid(operands[0]);
  if (!pid) return fail("invalid pid: " + operands[0], 2);
  auto x = parse_coord(operands[1]);
  if (!x) return fail("invalid x: " + operands[1], 2);
  auto y = parse_coord(operands[2]);
  if (!y) return fail("invalid y: " + operands[2], 2);

  auto warning = activate(p, *pid);
  if (!warning) return warning.error();
  if (auto done = axolin::set_accessibility_value(p, *pid, {*x, *y}, operands[3]); !done)
    return acting_failure(done.error());
  return report_focus(p, *pid, *warning);
}

}  // namespace

const Verb setvalue_verb{"setvalue", "usage: setvalue <pid> <x> <y> <value>", run_setvalue};

}  // namespace ulmio::vantor
