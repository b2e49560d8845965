/*
 * Looks up the verb by exact name, runs it, and reduces its answer or its exception to one emitted
 * report and an exit status.
 */
#include "run.h"

#include <array>
#include <exception>

#include "verbs/verb.h"

namespace ulmio::vantor {

// The verb receives its operands without its own name; a missing or unknown verb gives status 2.
Exit dispatch(std::span<const std::string> args, ax::Platform& platform) {
  static const std::array<const Verb*, 8> verbs = {&open_verb,    &traverse_verb, &click_verb,
                                                   &axpress_verb, &setvalue_verb, &type_verb,
                                                   &press_verb,   &scroll_verb};
  if (args.empty()) return fail(std::string(general_usage), 2);
  for (const Verb* verb : verbs)
    if (verb->name == args[0]) return verb->run(args.subspan(1), platform);
  return fail("unknown verb: " + args[0], 2);
}

int run(std::span<const std::string> args, ax::Platform& platform, Output& out) {
  Exit exit;
  // Catching here, before emit, means a verb that throws still produces a report, with status 1.
  try {
    exit = dispatch(args, platform);
  } catch (const std::exception& e) {
    exit = fail(std::string("Internal SDK error: ") + e.what(), 1);
  } catch (...) {
    exit = fail("Internal SDK error: unexpected failure", 1);
  }
  // A report that could not be written is a failure, whatever the verb answered.
  if (!emit(out, exit.report)) return 1;
  return exit.status;
}

}  // namespace ulmio::vantor
