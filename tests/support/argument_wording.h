#pragma once
// One table of argument mistakes and the reasons that reach the web UI for them, shared by the
// tests of the application's own commands (tests/app) and of the plugins' commands
// (tests/manifest/plugins): the same mistake is worded the same way by both kinds of command.
#include <string>
#include <vector>

namespace ulmio::testing {

struct WordingCase {
  std::string expected;  // the kind the command wants: "a string" or "a boolean"
  std::string json;      // the value sent
  std::string reason;    // the reason after "invalid args `KEY` for command `CMD`: "
};

inline const std::vector<WordingCase>& argument_wording() {
  static const std::vector<WordingCase> table = {
      {"a string", "42", "invalid type: integer `42`, expected a string"},
      {"a string", "-7", "invalid type: integer `-7`, expected a string"},
      {"a string", "1.5", "invalid type: floating point `1.5`, expected a string"},
      {"a string", "2.0", "invalid type: floating point `2.0`, expected a string"},
      {"a string", "1e20",
       "invalid type: floating point `100000000000000000000.0`, expected a string"},
      {"a string", "true", "invalid type: boolean `true`, expected a string"},
      {"a string", "[\"a\"]", "invalid type: sequence, expected a string"},
      {"a string", "{\"a\": 1}", "invalid type: map, expected a string"},
      {"a boolean", "\"true\"", "invalid type: string \"true\", expected a boolean"},
      {"a boolean", "0", "invalid type: integer `0`, expected a boolean"},
      {"a boolean", R"("tab\there \"q\" \u001b\u200b é")",
       R"(invalid type: string "tab\there \"q\" \u{1b}\u{200b} é", expected a boolean)"},
  };
  return table;
}

}  // namespace ulmio::testing
