/*
 * Checks how read_argument picks one key out of a call's JSON payload and gives back a typed value
 * or an error. Error texts are compared in full, as a fixed prefix naming key and command followed
 * by the reason. Tables drive the checks on wrong kinds, and separate tests cover values at the
 * edge of their range, absent keys and payloads without keys. For the structured browser arguments
 * the expected reasons come from the browser module's own readers, so there the wrapping is what
 * is tested.
 */
#include "app/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client_types.h"
#include "argument_wording.h"
#include "browser/types.h"

namespace {

using shell::Json;
using ulmio::app::ArgSpec;
using ulmio::app::ArgType;
using ulmio::app::ArgValue;
using ulmio::app::Payload;
using ulmio::app::read_argument;

// Puts the JSON text into {"k": ...}, reads it as `type` and returns the reason without its
// prefix. For a string argument, 42 gives "invalid type: integer `42`, expected a string". An
// accepted value comes back as "<read>", which matches no reason in the tables.
std::string reason_for(ArgType type, const std::string& json_value) {
  Json payload = Json::parse(R"({"k": )" + json_value + "}");
  auto r = read_argument("cmd", Payload{payload}, ArgSpec{"k", type});
  if (r) return "<read>";
  const std::string prefix = "invalid args `k` for command `cmd`: ";
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  return r.error().substr(prefix.size());
}

struct ReasonCase {
  ArgType type;
  // JSON source, not the value itself: "42" is a number here and "\"42\"" a string.
  std::string json;
  std::string reason;
};

// The reasons the web UI receives, as the JSON reader words them.
TEST(ArgumentReasons, WrongKindsAndRanges) {
  // A wrong JSON kind reads "invalid type", an integer outside the range "invalid value";
  // 2147483648 is one above the largest i32. 3.0 and 1e3 count as floating point although they are
  // whole. 18446744073709551616 is 2^64, too large for a 64-bit integer, so it is parsed as
  // floating point and shown rounded. The optional types name the same expectation as the required
  // ones.
  const std::vector<ReasonCase> cases = {
      {ArgType::string, "42", "invalid type: integer `42`, expected a string"},
      {ArgType::string, "null", "invalid type: null, expected a string"},
      {ArgType::string, "true", "invalid type: boolean `true`, expected a string"},
      {ArgType::string, "1.5", "invalid type: floating point `1.5`, expected a string"},
      {ArgType::string, "[\"a\"]", "invalid type: sequence, expected a string"},
      {ArgType::string, "{}", "invalid type: map, expected a string"},
      {ArgType::boolean, "\"true\"", "invalid type: string \"true\", expected a boolean"},
      {ArgType::boolean, "null", "invalid type: null, expected a boolean"},
      {ArgType::boolean, "1", "invalid type: integer `1`, expected a boolean"},
      {ArgType::optional_boolean, "0", "invalid type: integer `0`, expected a boolean"},
      {ArgType::i32, "\"42\"", "invalid type: string \"42\", expected i32"},
      {ArgType::i32, "3.5", "invalid type: floating point `3.5`, expected i32"},
      {ArgType::i32, "3.0", "invalid type: floating point `3.0`, expected i32"},
      {ArgType::i32, "null", "invalid type: null, expected i32"},
      {ArgType::i32, "false", "invalid type: boolean `false`, expected i32"},
      {ArgType::i32, "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {ArgType::i32, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {ArgType::optional_i32, "3.5", "invalid type: floating point `3.5`, expected i32"},
      {ArgType::optional_i32, "\"42\"", "invalid type: string \"42\", expected i32"},
      {ArgType::optional_u32, "-1", "invalid value: integer `-1`, expected u32"},
      {ArgType::optional_u32, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {ArgType::optional_u32, "1e3", "invalid type: floating point `1000.0`, expected u32"},
      {ArgType::optional_u32, "18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected u32"},
      {ArgType::optional_u32, "-9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {ArgType::optional_u32, "[]", "invalid type: sequence, expected u32"},
      {ArgType::string_list, "{}", "invalid type: map, expected a sequence"},
      {ArgType::string_list, "null", "invalid type: null, expected a sequence"},
      {ArgType::string_list, "\"a\"", "invalid type: string \"a\", expected a sequence"},
      {ArgType::string_list, "[\"a\", 1]", "invalid type: integer `1`, expected a string"},
      {ArgType::optional_string_list, "[null]", "invalid type: null, expected a string"},
      {ArgType::boolean, R"("say \"hi\"\\\n\t\r\u0000\u001b\u200b é€")",
       R"(invalid type: string "say \"hi\"\\\n\t\r\0\u{1b}\u{200b} é€", expected a boolean)"},
  };
  for (const auto& c : cases) {
    // A non-string case must not come back as "<read>", and the reason must match exactly.
    EXPECT_EQ(reason_for(c.type, c.json), c.reason) << c.json;
  }
}

// The same mistakes are worded as in the plugins' commands (tests/manifest/plugins).
TEST(ArgumentReasons, SharedWordingTable) {
  for (const auto& c : ulmio::testing::argument_wording()) {
    // Any expectation other than "a string" is tried as a boolean, so a table row that expects
    // something else needs a branch here.
    const ArgType type = c.expected == "a string" ? ArgType::string : ArgType::boolean;
    EXPECT_EQ(reason_for(type, c.json), c.reason) << c.json;
  }
}

TEST(ArgumentValues, InRangeValuesAreRead) {
  // On a failed read the error is reported with its JSON and a default value is returned, so the
  // result is never dereferenced without a value.
  auto read = [](ArgType type, const std::string& json) {
    Json payload = Json::parse(R"({"k": )" + json + "}");
    auto r = read_argument("cmd", Payload{payload}, ArgSpec{"k", type});
    EXPECT_TRUE(r) << json << ": " << (r ? "" : r.error());
    return r ? *r : ArgValue{};
  };
  // The last values inside the range; their neighbours outside it are refused in
  // WrongKindsAndRanges.
  EXPECT_EQ(std::get<std::int32_t>(read(ArgType::i32, "-2147483648")), INT32_MIN);
  EXPECT_EQ(std::get<std::int32_t>(read(ArgType::i32, "2147483647")), INT32_MAX);
  // A present optional argument holds the plain type, so callers read it with the same std::get as
  // a required one.
  EXPECT_EQ(std::get<std::int32_t>(read(ArgType::optional_i32, "0")), 0);
  EXPECT_EQ(std::get<std::uint32_t>(read(ArgType::optional_u32, "4294967295")), UINT32_MAX);
  EXPECT_EQ(std::get<std::uint32_t>(read(ArgType::optional_u32, "0")), 0u);
  EXPECT_EQ(std::get<bool>(read(ArgType::boolean, "false")), false);
  // An empty string and, below, an empty list are values in their own right and do not count as
  // missing.
  EXPECT_EQ(std::get<std::string>(read(ArgType::string, "\"\"")), "");
  EXPECT_EQ(std::get<std::vector<std::string>>(read(ArgType::string_list, "[]")),
            std::vector<std::string>{});
  EXPECT_EQ(
      std::get<std::vector<std::string>>(read(ArgType::optional_string_list, "[\"a\",\"b\"]")),
      (std::vector<std::string>{"a", "b"}));
}

TEST(ArgumentPresence, MissingRequiredKeysAndAbsentOrNullOptionals) {
  const Json payload = {{"other", 1}, {"nothing", nullptr}};
  // The message is the same for each type, custom included, so a missing key is settled before the
  // type matters.
  const std::vector<ArgSpec> required = {{"path", ArgType::string},
                                         {"path", ArgType::boolean},
                                         {"path", ArgType::i32},
                                         {"path", ArgType::string_list},
                                         {"path", ArgType::custom, &ulmio::app::kBatchSteps}};
  for (const auto& spec : required) {
    auto r = read_argument("grant_folder_access", Payload{payload}, spec);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `path` for command `grant_folder_access`: command grant_folder_access "
              "missing required key path");
  }
  const std::vector<std::pair<ArgType, const ulmio::app::ClientType*>> optional = {
      {ArgType::optional_string, nullptr},
      {ArgType::optional_boolean, nullptr},
      {ArgType::optional_u32, nullptr},
      {ArgType::optional_i32, nullptr},
      {ArgType::optional_string_list, nullptr},
      {ArgType::optional_custom, &ulmio::app::kSnapshotOpts}};
  // A key that is absent and one that holds null both read as std::monostate. For a required
  // argument null is a wrong type instead, as the reasons table shows.
  for (auto [type, client_type] : optional) {
    for (std::string_view key : {"absent", "nothing"}) {
      auto r = read_argument("cmd", Payload{payload}, ArgSpec{key, type, client_type});
      ASSERT_TRUE(r) << key;
      EXPECT_TRUE(std::holds_alternative<std::monostate>(*r)) << key;
    }
  }
}

TEST(ArgumentPresence, PayloadThatIsNotAnObjectHasNoKeys) {
  // Null, an array, a string and a number are treated as payloads without keys: the required
  // argument is reported as missing, not as a wrong type, and the optional one is read.
  for (const Json& payload : {Json(nullptr), Json::array({1}), Json("text"), Json(5)}) {
    auto r = read_argument("open_app", Payload{payload}, ArgSpec{"name", ArgType::string});
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "invalid args `name` for command `open_app`: command open_app missing required key name");
    EXPECT_TRUE(read_argument("cmd", Payload{payload}, ArgSpec{"name", ArgType::optional_string}));
  }
}

TEST(ArgumentPresence, RawBytesPayloadFailsEvenAnOptionalArgument) {
  const Json none;
  // One required and one optional type. With a bytes payload there are no keys to look in, so even
  // the optional argument is refused and not taken as absent.
  for (auto type : {ArgType::string, ArgType::optional_u32}) {
    auto r = read_argument("browser_wait", Payload{none, true}, ArgSpec{"milliseconds", type});
    ASSERT_FALSE(r);
    EXPECT_EQ(
        r.error(),
        "invalid args `milliseconds` for command `browser_wait`: command browser_wait expected a "
        "value for key milliseconds but the IPC call used a bytes payload");
  }
}

TEST(ArgumentPresence, KeysAreMatchedExactly) {
  // Neither spelling is accepted for allowMissingLeaf, so keys are not converted from snake case
  // and letter case counts.
  const Json payload = {{"allow_missing_leaf", true}, {"AllowMissingLeaf", true}};
  auto r = read_argument("canonicalize_agent_path", Payload{payload},
                         ArgSpec{"allowMissingLeaf", ArgType::boolean});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `allowMissingLeaf` for command `canonicalize_agent_path`: command "
            "canonicalize_agent_path missing required key allowMissingLeaf");
}

TEST(ArgumentReaders, SnapshotOptionsAndBatchStepsKeepTheirReadersReasons) {
  // The browser module words these reasons; the argument error only wraps them.
  for (const Json& value : {Json("x"), Json(3), Json(true)}) {
    // Asking the reader itself keeps this test valid when the reader's wording changes.
    auto expected = ulmio::browser::read_snapshot_opts(value);
    auto r = read_argument("browser_snapshot", Payload{Json{{"opts", value}}},
                           ArgSpec{"opts", ArgType::optional_custom, &ulmio::app::kSnapshotOpts});
    // Both have to agree on success first; expected.error() may be read only when the reader
    // failed too.
    ASSERT_EQ(r.has_value(), expected.has_value()) << value;
    if (!r) {
      EXPECT_EQ(r.error(),
                "invalid args `opts` for command `browser_snapshot`: " + expected.error());
    }
  }
  // Null is among these values because steps are required and null reaches their reader. For the
  // optional options above, null would be taken as absent.
  for (const Json& value : {Json("x"), Json(nullptr), Json::object()}) {
    auto expected = ulmio::browser::read_batch_steps(value);
    auto r = read_argument("browser_batch", Payload{Json{{"steps", value}}},
                           ArgSpec{"steps", ArgType::custom, &ulmio::app::kBatchSteps});
    ASSERT_EQ(r.has_value(), expected.has_value()) << value;
    if (!r) {
      EXPECT_EQ(r.error(), "invalid args `steps` for command `browser_batch`: " + expected.error());
    }
  }
}

}  // namespace

namespace {

// The parsed payload keeps one of each key, so a snapshot option given twice is found in the
// call's text and refused as the options reader refuses a repeated field.
TEST(ArgumentReasons, RepeatedSnapshotOptionIsADuplicateField) {
  struct Case {
    std::string text;
    std::string answer;
  };
  // The repeated keys need not be next to each other, as the second case shows. In the fourth the
  // repetition is under `x`, outside the argument being read, so it does not count.
  const std::vector<Case> cases = {
      {R"({"k":{"depth":3,"depth":30}})", "duplicate field `depth`"},
      {R"({"k":{"interactive":true,"depth":3,"interactive":false}})",
       "duplicate field `interactive`"},
      // Keys the options do not know are skipped, repeated or not; deeper objects are their own.
      {R"({"k":{"other":1,"other":2,"depth":3}})", "<read>"},
      {R"({"k":{"selector":"a","page":2},"x":{"depth":1,"depth":2}})", "<read>"},
      // The member given twice: the last one is read, and it has no repeated key.
      {R"({"k":{"depth":1,"depth":2},"k":{"depth":4}})", "<read>"},
  };
  for (const auto& c : cases) {
    const Json payload = Json::parse(c.text);
    // The parsed payload of the first case holds depth 30 alone, so the repetition can be found
    // only in the text passed as the third field.
    auto r = read_argument("cmd", Payload{payload, false, c.text},
                           ArgSpec{"k", ArgType::optional_custom, &ulmio::app::kSnapshotOpts});
    const std::string prefix = "invalid args `k` for command `cmd`: ";
    // The prefix is added for refusals only, as "<read>" is this test's own word. reason_for does
    // not fit here because it passes no call text.
    EXPECT_EQ(r ? std::string("<read>") : r.error(),
              c.answer == "<read>" ? c.answer : prefix + c.answer)
        << c.text;
  }
}

}  // namespace
