#pragma once
// One verb of the command line: its name, its usage text and its handler. Each verb's file owns
// its operand checks; the work itself is done by the package.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "ax/platform.h"
#include "records.h"

namespace ulmio::vantor {

using Operands = std::span<const std::string>;

struct Verb {
  std::string_view name;
  std::string_view usage;
  Exit (*run)(Operands operands, ax::Platform& platform);
};

extern const Verb open_verb;
extern const Verb traverse_verb;
extern const Verb click_verb;
extern const Verb axpress_verb;
extern const Verb setvalue_verb;
extern const Verb type_verb;
extern const Verb press_verb;
extern const Verb scroll_verb;

inline Exit usage_error(const Verb& verb) { return fail(std::string(verb.usage), 2); }

// The "<pid> <x> <y>" operands that the pointing verbs start with; the failure is the argument
// error of the first one that does not parse.
struct PointTarget {
  std::int32_t pid;
  double x;
  double y;
};
std::expected<PointTarget, Exit> parse_point_target(Operands operands);

// The ending of the verbs that report the focus: a short pause, then the focused element.
Exit report_focus(ax::Platform& p, int pid, std::optional<std::string> warning);

// A package failure while acting.
template <class E>
Exit acting_failure(const E& error) {
  return fail(error.description(), 1);
}

}  // namespace ulmio::vantor
