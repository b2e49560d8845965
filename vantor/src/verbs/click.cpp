/*
 * Clicks at a point in the target: operands are parsed, the target is activated, the pointer is
 * moved, and the chosen click follows at the same point. A failed step ends the run before the
 * next one.
 */
#include "input_controller.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_click(Operands operands, ax::Platform& p) {
  if (operands.size() < 3) return usage_error(click_verb);
  auto target = parse_point_target(operands);
  if (!target) return target.error();
  const auto [pid, x, y] = *target;
  std::string button = "left";
  // The first "--button" decides and ends the search; as the last operand, with no name after it,
  // it leaves "left". Starting at zero is harmless because the first three operands have already
  // parsed as numbers.
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (operands[i] == "--button") {
      if (i + 1 < operands.size()) button = operands[i + 1];
      break;
    }
  }

  auto warning = activate(p, pid);
  if (!warning) return warning.error();
  ax::Point at{x, y};
  if (auto moved = axolin::move_mouse(p, at); !moved) return acting_failure(moved.error());
  axolin::InputResult clicked;
  if (button == "left")
    clicked = axolin::click_mouse(p, at);
  else if (button == "double")
    clicked = axolin::double_click_mouse(p, at);
  else if (button == "right")
    clicked = axolin::right_click_mouse(p, at);
  else
    return fail("button must be left, right, or double", 2);
  if (!clicked) return acting_failure(clicked.error());
  return report_focus(p, pid, *warning);
}

}  // namespace

const Verb click_verb{"click", "usage: click <pid> <x> <y> [--button left|right|double]",
                      run_click};

}  // namespace ulmio::vantor
