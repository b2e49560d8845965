/*
 * Feeds fixed byte strings and finished run outputs to the functions that turn what brixel printed
 * into a value or an error text. The tests go from the inside out: repairing UTF-8, finding the
 * last JSON line, picking an error message and spotting the missing-browser phrases come first.
 * After them, outcome_of and install_failure are checked on whole outputs with an exit code. No
 * process is started here, and the tests share no state.
 */
#include "browser/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulmio::browser;
using Json = shell::Json;

std::string show(const std::expected<Json, std::string>& r) {
  return r ? "value: " + r->dump() : "error: " + r.error();
}

TEST(DecodeUtf8Lossy, ReplacesEachInvalidSequence) {
  EXPECT_EQ(decode_utf8_lossy("plain \xC3\xA9"), "plain \xC3\xA9");
  // The literal is split because a hex escape takes in every hex digit that follows, so b directly
  // after \xFF would become part of the escape.
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one replacement; a stray continuation byte another.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82"
                              "x\x80"),
            "\xEF\xBF\xBD"
            "x\xEF\xBF\xBD");
  // ED may be followed only by 80 to 9F, so A0 does not continue it. All three bytes are invalid
  // on their own and give three replacements, while the cut-off F0 9F 98 below is one valid
  // beginning and gives one.
  EXPECT_EQ(decode_utf8_lossy("\xED\xA0\x80"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(decode_utf8_lossy("end\xF0\x9F\x98"), "end\xEF\xBF\xBD");
}

TEST(LastJsonLine, TakesTheLastParsingLine) {
  EXPECT_EQ(last_json_line("loading\n{\"success\": true, \"data\": {}}\ndone\n"),
            Json::parse(R"({"success": true, "data": {}})"));
  // Spaces and a carriage return around the JSON are allowed, and the blank lines after it are
  // passed over.
  EXPECT_EQ(last_json_line("{\"a\":1}\r\n  42  \r\n\n   \n"), Json(42));
  // A line holding null is a found value and must stay distinct from nullopt, which means that no
  // line parsed.
  EXPECT_EQ(last_json_line("[1,2]\n\"text\"\nnull"), Json(nullptr));
  EXPECT_EQ(last_json_line("{\"a\":1}\n{\"b\": 2} trailing\n"), Json::parse(R"({"a":1})"));
  EXPECT_EQ(last_json_line("just words\n"), std::nullopt);
  EXPECT_EQ(last_json_line(""), std::nullopt);
}

TEST(ErrorMessage, ErrorThenMessage) {
  // Null and the empty string count as absent and hand over to message, but false is a value and
  // wins. Anything that is not a string is given as its JSON text.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {R"({"success": false, "error": "E"})", "E"},
      {R"({"error": "", "message": "M"})", "M"},
      {R"({"error": {"code": 5}})", R"({"code":5})"},
      {R"({"error": false, "message": "M"})", "false"},
      {R"({"error": null, "message": ""})", std::nullopt},
      {R"({"message": 7})", "7"},
      {R"({"other": "x"})", std::nullopt},
      {R"(["error"])", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(error_message(Json::parse(in)), out) << in;
}

TEST(MissingChrome, PhrasesInAnyCaseOnEitherStream) {
  EXPECT_TRUE(missing_chrome("", "Error: Chrome NOT found at /x"));
  EXPECT_TRUE(missing_chrome("No Chrome installed", ""));
  EXPECT_TRUE(missing_chrome("run `BRIXEL INSTALL` first", ""));
  EXPECT_FALSE(missing_chrome("chrome", "not found"));  // the join puts a line feed between
  EXPECT_FALSE(missing_chrome("", ""));
}

TEST(OutcomeOf, SuccessAndFailureTexts) {
  struct Case {
    RunOutput out;
    std::string expected;
  };
  // With exit code 0 the last JSON line is the value, else the trimmed output is wrapped under
  // "output". Otherwise the report's own error text wins, then stderr, then stdout, where a blank
  // stream counts as empty. A missing exit code is shown as None.
  const std::vector<Case> cases = {
      {{"progress\n{\"success\": true, \"data\": {}}\nbye\n", "", 0},
       R"(value: {"data":{},"success":true})"},
      {{"3.5\n", "", 0}, "value: 3.5"},
      {{"  word \n", "", 0}, R"(value: {"output":"word"})"},
      {{"", "", 0}, R"(value: {"output":""})"},
      {{"{\"success\": false, \"error\": \"Element not found\"}\n", "noise\n", 1},
       "error: Element not found"},
      {{"{\"error\": \"\", \"message\": \"M\"}\n", "", 1}, "error: M"},
      {{"{\"error\": {\"code\": 5}}\n", "", 1}, R"(error: {"code":5})"},
      {{"{\"error\": null, \"message\": \"\"}\n", "boom\n", 1},
       "error: brixel click failed (Some(1)): boom\n"},
      {{"out only\n", " \n", 2}, "error: brixel click failed (Some(2)): out only\n"},
      {{"", "", 3}, "error: brixel click failed (Some(3)): (no output)"},
      {{" \n", "\t\n", std::nullopt}, "error: brixel click failed (None): (no output)"},
      {{"{\"ok\": true}\n", "", std::nullopt},
       "error: brixel click failed (None): {\"ok\": true}\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(show(outcome_of("click", cases[i].out)), cases[i].expected) << "case " << i;
}

TEST(InstallFailure, StderrElseStdoutWithoutBlankTest) {
  EXPECT_EQ(install_failure({"out\n", "err\n", 1}), "brixel install failed (Some(1)): err\n");
  EXPECT_EQ(install_failure({"out\n", "", 1}), "brixel install failed (Some(1)): out\n");
  // A single space counts as output here, so it is kept after the separator and the text ends in
  // two spaces.
  EXPECT_EQ(install_failure({"", " ", std::nullopt}), "brixel install failed (None):  ");
}

}  // namespace
