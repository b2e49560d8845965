/*
 * Scrolls at a point in the target after activating it, with a required vertical and an optional
 * horizontal amount.
 */
#include "input_controller.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_scroll(Operands operands, ax::Platform& p) {
  if (operands.size() < 4) return usage_error(scroll_verb);
  auto target = parse_point_target(operands);
  if (!target) return target.error();
  const auto [pid, x, y] = *target;
  auto delta_y = parse_int32(operands[3]);
  if (!delta_y) return fail("invalid deltaY: " + operands[3], 2);
  // Unlike deltaY, a deltaX that does not parse is taken as 0 instead of ending the run.
  std::int32_t delta_x = operands.size() > 4 ? parse_int32(operands[4]).value_or(0) : 0;

  auto warning = activate(p, pid);
  if (!warning) return warning.error();
  if (auto scrolled = axolin::scroll_wheel(p, {x, y}, *delta_y, delta_x); !scrolled)
    return acting_failure(scrolled.error());
  // No report_focus here: the report carries the activation warning at most, without the pause or
  // a focused element.
  return Exit{ActionOut{std::nullopt, *warning}, 0};
}

}  // namespace

const Verb scroll_verb{"scroll", "usage: scroll <pid> <x> <y> <deltaY> [deltaX]", run_scroll};

}  // namespace ulmio::vantor
