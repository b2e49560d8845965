/*
 * Lists the accessibility elements of a running application. Unlike the acting verbs it does not
 * activate the target, so the window order is not changed from here.
 */
#include "accessibility_traversal.h"
#include "operands.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_traverse(Operands operands, ax::Platform& p) {
  if (operands.empty()) return usage_error(traverse_verb);
  auto pid = parse_pid(operands[0]);
  if (!pid) return fail("invalid pid: " + operands[0], 2);
  bool all = false;
  // "--all" counts at any position after the pid; other extra operands are ignored.
  for (std::size_t i = 1; i < operands.size(); ++i) all = all || operands[i] == "--all";

  // Some toolkits build their tree only when asked; the answer does not matter.
  (void)p.accessibility.set_attribute(p.accessibility.application_element(*pid),
                                      "AXManualAccessibility", ax::AttrValue{true});
  auto result = axolin::traverse_accessibility_tree(p, *pid, !all);
  if (!result) return acting_failure(result.error());
  // Braced initializers are evaluated left to right, so the count is taken before the elements are
  // moved out.
  TraverseOut out{result->app_name, std::int64_t(result->elements.size()), result->stats.truncated,
                  std::move(result->elements)};
  return Exit{std::move(out), 0};
}

}  // namespace

const Verb traverse_verb{"traverse", "usage: traverse <pid> [--all]", run_traverse};

}  // namespace ulmio::vantor
