/*
 * Checks how JSON documents become text when their strings may hold bytes that are not UTF-8. The
 * tests build documents in memory, compare the text from write byte for byte and, for all but the
 * ordered document, also ask is_well_formed.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace base::json {
namespace {

using Json = nlohmann::json;

TEST(JsonWrite, WellFormedTextIsWrittenAsTheLibraryWritesIt) {
  const Json value = {{"a", {1, 2.5, nullptr, true}}, {"\xE2\x9C\x93", "line\nbreak \"q\" \\"}};
  EXPECT_TRUE(is_well_formed(value));
  EXPECT_EQ(write(value), R"({"a":[1,2.5,null,true],"✓":"line\nbreak \"q\" \\"})");
  EXPECT_EQ(write(Json{{"k", 1}}, 2), "{\n  \"k\": 1\n}");
}

TEST(JsonWrite, TextThatIsNotUtf8IsReplacedAsTheUtf8ModuleReadsItNeverThrown) {
  struct Case {
    Json value;
    std::string text;
  };
  const Case cases[] = {
      // A Latin-1 file name, as a drop delivers it.
      {Json{{"paths", {"/home/u/caf\xE9.txt"}}}, "{\"paths\":[\"/home/u/caf\xEF\xBF\xBD.txt\"]}"},
      // One U+FFFD per maximal subpart: a truncated sequence is one, an overlong two.
      {Json("a\xE2\x82"), "\"a\xEF\xBF\xBD\""},
      {Json("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {Json("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      // Keys too, at any depth.
      {Json{{"k\xFF", {{"inner\xFE", "v"}}}}, "{\"k\xEF\xBF\xBD\":{\"inner\xEF\xBF\xBD\":\"v\"}}"},
      {Json::array({Json::array({"x\x80"})}), "[[\"x\xEF\xBF\xBD\"]]"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_well_formed(c.value)) << c.text;
    std::string text;
    EXPECT_NO_THROW(text = write(c.value));
    EXPECT_EQ(text, c.text);
    // The parser rejects strings that are not UTF-8, so a clean parse shows the replaced text is
    // valid JSON again.
    EXPECT_NO_THROW((void)Json::parse(text));
  }
}

TEST(JsonWrite, OrderedDocumentsKeepTheirOrder) {
  // Json sorts its keys and would put "error" first, so "success" in front shows that the
  // insertion order survives the replacement.
  nlohmann::ordered_json report = {{"success", false}, {"error", "bad \xFF"}};
  EXPECT_EQ(write(report), "{\"success\":false,\"error\":\"bad \xEF\xBF\xBD\"}");
}

TEST(JsonWrite, DeepDocumentsAreWalkedWithoutTheStack) {
  Json deep = "\xFF";
  // Each pass wraps the document in one more array, which leaves the bad byte 2000 levels down.
  for (int i = 0; i < 2000; ++i) deep = Json::array({std::move(deep)});
  EXPECT_FALSE(is_well_formed(deep));
  const std::string text = write(deep);
  EXPECT_EQ(text, std::string(2000, '[') + "\"\xEF\xBF\xBD\"" + std::string(2000, ']'));
}

}  // namespace
}  // namespace base::json
