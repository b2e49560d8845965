/*
 * Presses one key in the target with optional modifiers. The key name is resolved before
 * activation, so an unknown key leaves the target alone.
 */
#include "input_controller.h"
#include "operands.h"
#include "target.h"
#include "verbs/verb.h"

namespace ulmio::vantor {
namespace {

Exit run_press(Operands operands, ax::Platform& p) {
  if (operands.size() < 2) return usage_error(press_verb);
  auto pid = parse_pid(operands[0]);
  if (!pid) return fail("invalid pid: " + operands[0], 2);
  auto key = axolin::map_key_name_to_key_code(p.log, operands[1]);
  if (!key) return fail("unknown key: " + operands[1], 2);
  std::vector<std::string> modifiers;
  // Operands after the key are read in pairs: "--mod m1 --mod m2" collects m1 and m2. A pair
  // starting with another word is skipped, and so is a lone last operand.
  for (std::size_t i = 2; i + 1 < operands.size(); i += 2)
    if (operands[i] == "--mod") modifiers.push_back(operands[i + 1]);

  auto warning = activate(p, *pid);
  if (!warning) return warning.error();
  std::uint64_t flags = 0;
  for (const auto& name : modifiers) {
    auto flag = axolin::modifier_flag(name);
    if (!flag) return fail("unknown modifier: " + name, 2);
    // Flags are combined by OR, so repeating a modifier changes nothing.
    flags |= *flag;
  }
  if (auto pressed = axolin::press_key(p, *key, flags); !pressed)
    return acting_failure(pressed.error());
  return report_focus(p, *pid, *warning);
}

}  // namespace

const Verb press_verb{"press", "usage: press <pid> <keyName> [--mod <name>]...", run_press};

}  // namespace ulmio::vantor
