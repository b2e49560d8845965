/*
 * Checks the path from JSON input to brixel arguments. read_snapshot_opts and read_batch_steps
 * accept objects or positional arrays and refuse wrong shapes, types and integer ranges. After
 * that, snapshot_request and into_argv build the argument list, and into_argv also refuses values
 * that were readable but not allowed, such as an unknown scroll direction. The tables compare
 * exact error texts, so a change of wording in a reader shows up here. The last test feeds control
 * characters through several readers.
 */
#include "browser/types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/argv.h"

namespace {

using namespace ulmio::browser;
using Json = shell::Json;

// Success is reduced to "ok", so accepted inputs can stand in the same table as refused ones.
std::string reason(const std::expected<SnapshotOpts, std::string>& r) {
  return r ? "ok" : r.error();
}

TEST(ReadSnapshotOpts, ObjectForm) {
  // The unknown member "other" is ignored even though its value is an array. A null selector reads
  // the same as a missing one, while false stays distinct from unset.
  auto opts = read_snapshot_opts(Json::parse(
      R"({"interactive": true, "urls": false, "depth": 3, "selector": null, "page": 2, "other": [1]})"));
  ASSERT_TRUE(opts) << opts.error();
  EXPECT_EQ(opts->interactive, true);
  EXPECT_EQ(opts->urls, false);
  EXPECT_EQ(opts->compact, std::nullopt);
  EXPECT_EQ(opts->depth, 3u);
  EXPECT_EQ(opts->selector, std::nullopt);
  EXPECT_EQ(opts->page, 2u);

  auto empty = read_snapshot_opts(Json::object());
  ASSERT_TRUE(empty);
  // No options means no flags at all.
  EXPECT_EQ(snapshot_request(*empty)->args, Args{});
}

TEST(ReadSnapshotOpts, ArrayFormFeedsTheSameFlags) {
  // The positions are interactive, urls, compact, depth, selector and page. The false for urls
  // adds no flag, and the null page becomes page 1.
  auto opts = read_snapshot_opts(Json::parse(R"([true, false, true, 3, "main", null])"));
  ASSERT_TRUE(opts) << opts.error();
  EXPECT_EQ(snapshot_request(*opts)->args, (Args{"-i", "-c", "-d", "3", "-s", "main"}));
  EXPECT_EQ(snapshot_request(*opts)->page, 1u);
}

TEST(ReadSnapshotOpts, ReaderTexts) {
  // "Invalid type" is for the wrong kind of value and "invalid value" for an integer outside u32:
  // 4294967296 is one too many, while 2.0 is refused as a floating point number although it is
  // whole. Null is refused for the booleans but accepted for depth and selector. In an array the
  // elements are read before the length is judged, so [null, false] reports the null and not the
  // missing four.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"interactive": null})", "invalid type: null, expected a boolean"},
      {R"({"urls": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"compact": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"depth": "x"})", "invalid type: string \"x\", expected u32"},
      {R"({"depth": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"page": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"page": 2.5})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"page": 2.0})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"selector": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"selector": {"a": 1}})", "invalid type: map, expected a string"},
      // Members are met in key order: "depth" before "urls".
      {R"({"urls": "x", "depth": "y"})", "invalid type: string \"y\", expected u32"},
      {R"("x")", "invalid type: string \"x\", expected struct SnapshotOpts"},
      {R"(true)", "invalid type: boolean `true`, expected struct SnapshotOpts"},
      {R"("say \"hi\"\n")",
       "invalid type: string \"say \\\"hi\\\"\\n\", expected struct SnapshotOpts"},
      {R"([true, false])", "invalid length 2, expected struct SnapshotOpts with 6 elements"},
      {R"([])", "invalid length 0, expected struct SnapshotOpts with 6 elements"},
      {R"([true, false, true, 3, "main", null, 1])",
       "invalid length 7, expected fewer elements in array"},
      {R"([null, false])", "invalid type: null, expected a boolean"},
      {R"([true, false, true, null, null, 4294967295])", "ok"},
  };
  // The input is printed on a mismatch, since otherwise a failure would not show which row it came
  // from.
  for (const auto& [in, out] : cases)
    EXPECT_EQ(reason(read_snapshot_opts(Json::parse(in))), out) << in;
  // This value is built directly as an unsigned number instead of being parsed. It is in range for
  // u32, but a bare number is no options object.
  EXPECT_EQ(reason(read_snapshot_opts(Json(4294967295u))),
            "invalid type: integer `4294967295`, expected struct SnapshotOpts");
}

// As with the options above, success becomes "ok" and only the reader's text is compared.
std::string steps_reason(const char* json) {
  auto r = read_batch_steps(Json::parse(json));
  return r ? "ok" : r.error();
}

TEST(ReadBatchSteps, ReaderTexts) {
  // An unknown verb is answered with the whole list, in this order, so a new verb has to be added
  // here as well.
  const std::string all_verbs =
      "`open`, `click`, `fill`, `type`, `press`, `scroll`, `wait`, `select`, `insert`, `check`, "
      "`uncheck`, `scrollintoview`, `frame`";
  // In the array form the first element is the verb and the lengths count only what follows it, so
  // ["click"] has length 0. Every position must be given there: ["scroll", "down"] fails, and
  // ["scroll", "down", null] is read. The object form may leave optional members out and ignores
  // unknown ones. Missing members are reported in field order, target before text.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"verb": "click"})", "invalid type: map, expected a sequence"},
      {R"("steps")", "invalid type: string \"steps\", expected a sequence"},
      {R"(["click"])", "invalid type: string \"click\", expected internally tagged enum BatchStep"},
      {R"([5])", "invalid type: integer `5`, expected internally tagged enum BatchStep"},
      {R"([null])", "invalid type: null, expected internally tagged enum BatchStep"},
      {R"([true])", "invalid type: boolean `true`, expected internally tagged enum BatchStep"},
      {R"([{"target": "@e1"}])", "missing field `verb`"},
      {R"([[]])", "missing field `verb`"},
      {R"([{"verb": 5}])", "invalid type: integer `5`, expected variant identifier"},
      {R"([{"verb": null}])", "invalid type: null, expected variant identifier"},
      {R"([{"verb": "Click", "target": "@e1"}])",
       "unknown variant `Click`, expected one of " + all_verbs},
      {R"([{"verb": "fill", "target": "@e1"}])", "missing field `text`"},
      {R"([{"verb": "fill"}])", "missing field `target`"},
      {R"([{"verb": "click", "target": null}])", "invalid type: null, expected a string"},
      {R"([{"verb": "click", "target": 5}])", "invalid type: integer `5`, expected a string"},
      {R"([{"verb": "scroll", "direction": "down", "pixels": -1}])",
       "invalid value: integer `-1`, expected u32"},
      {R"([{"verb": "scroll", "direction": "down", "pixels": 4294967296}])",
       "invalid value: integer `4294967296`, expected u32"},
      {R"([{"verb": "wait", "milliseconds": "100"}])",
       "invalid type: string \"100\", expected u32"},
      {R"([["scroll", "down"]])",
       "invalid length 1, expected struct variant BatchStep::Scroll with 2 elements"},
      {R"([["click"]])",
       "invalid length 0, expected struct variant BatchStep::Click with 1 element"},
      {R"([["fill", "@e1", "a", "b"]])", "invalid length 3, expected 2 elements in sequence"},
      {R"([["press", "a", "b"]])", "invalid length 2, expected 1 element in sequence"},
      {R"([["fill", 1, "a"]])", "invalid type: integer `1`, expected a string"},
      // The first step that cannot be read ends the reading.
      {R"([{"verb": "click", "target": "a"}, {"verb": "nope"}, 5])",
       "unknown variant `nope`, expected one of " + all_verbs},
      {R"([])", "ok"},
      {R"([{"verb": "click", "target": "@e1", "note": "x"}])", "ok"},
      {R"([["scroll", "down", null]])", "ok"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(steps_reason(in), out) << in;
}

// Runs one step through reading and argument building. The prefix shows which of the two refused
// it, and the brackets make empty arguments and the borders between arguments visible.
std::string argv_of(const char* step_json) {
  auto steps = read_batch_steps(Json::array({Json::parse(step_json)}));
  if (!steps) return "read error: " + steps.error();
  // The array holds exactly one step, so index 0 exists once the reading has succeeded.
  auto argv = steps->at(0).into_argv();
  if (!argv) return "error: " + argv.error();
  std::string out;
  for (const auto& a : *argv) out += "[" + a + "]";
  return out;
}

TEST(BatchStepIntoArgv, EveryKindAndItsChecks) {
  // The text has 501 characters, one more than the limit of 500 that the last case expects to be
  // named.
  const std::string long500(501, 'x');
  // References are brought to one form: e3, [ref=e4] and " e2 " become @e3, @e4 and @e2, while a
  // selector such as #q passes unchanged. Limits are probed one past the end, with 50001 pixels
  // and 30001 ms. When wait has both members, the milliseconds win. Empty text, an empty key and
  // an empty wait selector are passed on as empty arguments, but an empty target or frame selector
  // is refused. An insert becomes the two words keyboard inserttext.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"verb": "open", "url": "https://a.example"})", "[open][https://a.example]"},
      {R"({"verb": "open", "url": "javascript:void"})",
       "error: Only http(s) URLs are allowed: javascript:void"},
      {R"({"verb": "click", "target": "e3"})", "[click][@e3]"},
      {R"({"verb": "click", "target": ""})", "error: target (ref or selector) is required"},
      {R"({"verb": "fill", "target": "[ref=e4]", "text": "hi"})", "[fill][@e4][hi]"},
      {R"(["fill", "@e3", "hello"])", "[fill][@e3][hello]"},
      {R"({"verb": "type", "target": "#q", "text": ""})", "[type][#q][]"},
      {R"({"verb": "press", "key": "Enter"})", "[press][Enter]"},
      {R"({"verb": "press", "key": ""})", "[press][]"},
      {R"({"verb": "scroll", "direction": "down"})", "[scroll][down]"},
      {R"({"verb": "scroll", "direction": "down", "pixels": 300})", "[scroll][down][300]"},
      {R"({"verb": "scroll", "direction": "sideways"})",
       "error: scroll direction must be up/down/left/right"},
      {R"({"verb": "scroll", "direction": "up", "pixels": 50001})", "error: pixels too large"},
      {R"({"verb": "wait"})", "error: wait needs milliseconds or selector"},
      {R"({"verb": "wait", "milliseconds": 100, "selector": "#x"})", "[wait][100]"},
      {R"({"verb": "wait", "milliseconds": 30001})", "error: max 30000ms"},
      {R"({"verb": "wait", "selector": ""})", "[wait][]"},
      {R"({"verb": "select", "target": "e9", "value": "b"})", "[select][@e9][b]"},
      {R"({"verb": "insert", "text": "abc"})", "[keyboard][inserttext][abc]"},
      {R"({"verb": "check", "target": "e1"})", "[check][@e1]"},
      {R"({"verb": "uncheck", "target": "e1"})", "[uncheck][@e1]"},
      {R"({"verb": "scrollintoview", "target": " e2 "})", "[scrollintoview][@e2]"},
      {R"({"verb": "frame", "selector": "main"})", "[frame][main]"},
      {R"({"verb": "frame", "selector": ""})", "error: frame selector (or \"main\") is required"},
      {R"({"verb": "frame", "selector": ")" + long500 + R"("})",
       "error: selector too long: 501 chars (max 500)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(argv_of(in.c_str()), out) << in;
}

}  // namespace

namespace {

// Input echoed in an error text never carries a raw line break or a character that turns or
// hides the text around it: LF, U+2028 and U+202E come back escaped from every reader.
TEST(EchoedInput, EveryReaderEscapesLineBreaksAndBidiControls) {
  // The first member names the reader for the failure message. Only a part of the text is
  // expected, because each reader puts its own words around the echoed input.
  struct Case {
    std::string what;
    std::string text;
    std::string expected_part;
  };
  // The literals are split before b because b is a hex digit and would be drawn into the escape.
  // The last row covers the control characters U+007F and U+0085, the latter written as the bytes
  // C2 85.
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"a\nInjected", "a\\nInjected"},
      {"a\xE2\x80\xA8"
       "b",
       "a\\u{2028}b"},
      {"a\xE2\x80\xAE"
       "b",
       "a\\u{202e}b"},
      {"a\x7f\xC2\x85"
       "b",
       "a\\u{7f}\\u{85}b"},
  };
  for (const auto& [raw, escaped] : inputs) {
    // Each raw text goes through four readers. Dumping to JSON and parsing again restores the raw
    // characters, so the escapes that are found come from the error text and not from the JSON.
    // The ftp scheme is there to be refused, since that error echoes the URL.
    const std::vector<Case> cases = {
        {"verb", steps_reason(Json::array({Json{{"verb", raw}}}).dump().c_str()),
         "unknown variant `" + escaped + "`"},
        {"step url", argv_of(Json::array({"open", "ftp://" + raw}).dump().c_str()),
         "Only http(s) URLs are allowed: ftp://" + escaped},
        {"snapshot options", reason(read_snapshot_opts(Json(raw))), "string \"" + escaped + "\""},
        {"snapshot option", reason(read_snapshot_opts(Json{{"interactive", raw}})),
         "string \"" + escaped + "\""},
    };
    for (const auto& c : cases) {
      EXPECT_NE(c.text.find(c.expected_part), std::string::npos) << c.what << ": " << c.text;
      EXPECT_EQ(c.text.find('\n'), std::string::npos) << c.what;
      // E2 80 begins the encoding of both U+2028 and U+202E, so this one search finds a raw copy
      // of either anywhere in the text, not just in the expected part.
      EXPECT_EQ(c.text.find("\xE2\x80"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
