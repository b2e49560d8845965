/*
 * Types text into the target after activating it, then reports the focus.
 */
#include "input_controller.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_type(Operands operands, ax::Platform& p) {
  if (operands.size() != 2) return usage_error(type_verb);
  auto pid = parse_pid(operands[0]);
  if (!pid) return fail("invalid pid: " + operands[0], 2);

  auto warning = activate(p, *pid);
  if (!warning) return warning.error();
  // An activation warning takes precedence over this one, and typing goes ahead with either.
  if (!*warning && window_count(p, *pid) == 0)
    *warning =
        "target app has no open window \u2014 keystrokes may go nowhere; open a window first "
        "(e.g. via its menu or cmd+n)";
  // write_text is given no pid, so the activation above is what directs the text to the target.
  if (auto typed = axolin::write_text(p, operands[1]); !typed) return acting_failure(typed.error());
  return report_focus(p, *pid, *warning);
}

}  // namespace

const Verb type_verb{"type", "usage: type <pid> <text>", run_type};

}  // namespace ulmio::vantor
