#include "browser/capping.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/shaping.h"

namespace {

using namespace ulmio::browser;
using ulmio::payload::json_byte_len;
using Json = shell::Json;

const std::string kSnapshotMarker = "\n\xE2\x80\xA6[snapshot truncated]";
const std::string kMarker = "\xE2\x80\xA6[truncated]";

// A report whose compact text is exactly `total` bytes, padded through "data"."pad".
Json report_of_size(std::size_t total, bool with_refs) {
  Json v = {{"success", true}, {"data", {{"pad", ""}}}};
  if (with_refs) v["data"]["refs"] = {{"e1", {{"role", "button"}}}};
  const std::size_t base = json_byte_len(v);
  v["data"]["pad"] = std::string(total - base, 'p');
  return v;
}

TEST(StripLifecycle, RemovesTheMemberAtEveryDepth) {
  Json v = Json::parse(
      R"({"lifecycle": 1, "data": {"x": [{"lifecycle": 2, "y": 3}], "lifecycle": {"a": 1}}})");
  strip_lifecycle(v);
  EXPECT_EQ(v, Json::parse(R"({"data": {"x": [{"y": 3}]}})"));
  Json s = "lifecycle";
  strip_lifecycle(s);
  EXPECT_EQ(s, Json("lifecycle"));
}

TEST(CapPayload, AValueThatFitsComesBackUnchanged) {
  Json v = report_of_size(13000, true);
  ASSERT_EQ(json_byte_len(v), 13000u);
  EXPECT_EQ(cap_payload(v, 13000), v);
}

TEST(CapPayload, DroppingRefsIsEnoughAndMarksTruncated) {
  Json v = report_of_size(13001, true);
  Json capped = cap_payload(v, 13000);
  EXPECT_FALSE(capped["data"].contains("refs"));
  EXPECT_EQ(capped["truncated"], true);
  EXPECT_EQ(capped["data"]["pad"], v["data"]["pad"]);
}

TEST(CapPayload, LongSnapshotKeepsBudgetLess800BytesAtACharacterBoundary) {
  // 20,000 bytes of three-byte characters with an ASCII head so that the cut falls inside one.
  std::string text = "ab";
  while (text.size() < 20000) text += "\xE2\x82\xAC";
  Json v = {
      {"success", true}, {"data", {{"snapshot", text}, {"refs", {{"e1", "x"}}}}}, {"lifecycle", 1}};
  Json capped = cap_payload(v, 13000);
  const auto& snap = capped["data"]["snapshot"].get_ref<const std::string&>();
  // 12,200 is 2 + 3 * 4066: a boundary; the kept part is exactly 12,200 bytes.
  EXPECT_EQ(snap.size(), 12200 + kSnapshotMarker.size());
  EXPECT_TRUE(snap.ends_with(kSnapshotMarker));
  EXPECT_EQ(snap.substr(0, 12200), text.substr(0, 12200));
  EXPECT_EQ(capped["truncated"], true);
  EXPECT_FALSE(capped["data"].contains("refs"));
  EXPECT_LE(json_byte_len(capped), 13000u);

  // One byte less of budget moves the cut back to the previous boundary.
  Json tighter = cap_payload(v, 12999);
  EXPECT_EQ(tighter["data"]["snapshot"].get<std::string>().size(), 12197 + kSnapshotMarker.size());
}

TEST(CapPayload, ManyLongStringsAreCutToAQuarterOfTheBudget) {
  Json v = {{"success", true}, {"items", Json::array()}};
  for (int i = 0; i < 3; ++i) v["items"].push_back(std::string(5000, 'a'));
  Json capped = cap_payload(v, 13000);
  EXPECT_EQ(capped["truncated"], true);
  for (const auto& s : capped["items"])
    EXPECT_EQ(s.get<std::string>(), std::string(3250, 'a') + kMarker);
  EXPECT_LE(json_byte_len(capped), 13000u);
}

TEST(CapPayload, LastResortKeepsHalfTheBudgetOfTheText) {
  Json v = {{"items", Json::array()}};
  for (int i = 0; i < 2000; ++i) v["items"].push_back("entry-" + std::to_string(i));
  Json capped = cap_payload(v, 13000);
  ASSERT_EQ(capped.size(), 3u);
  EXPECT_EQ(capped["success"], true);
  EXPECT_EQ(capped["truncated"], true);
  Json marked = v;
  marked["truncated"] = true;
  const std::string full = marked.dump();
  EXPECT_EQ(capped["data"].get<std::string>(), full.substr(0, 6500) + kMarker);

  // Quotation marks are escaped again inside the new string: the answer may pass the budget.
  Json quotes = Json::array();
  for (int i = 0; i < 10; ++i) quotes.push_back(std::string(3000, '\\'));
  Json q = cap_payload(quotes, 13000);
  EXPECT_GT(json_byte_len(q), 13000u);
  EXPECT_EQ(q["data"].get<std::string>().size(), 6500 + kMarker.size());
}

TEST(CapPayload, UnwritableValueBecomesAnEmptyText) {
  Json v = {{"bad", std::string(20000, '\xFF')}};
  Json capped = cap_payload(v, 13000);
  EXPECT_EQ(capped, Json({{"success", true}, {"truncated", true}, {"data", kMarker}}));
}

TEST(CapPayload, TinyBudgetsTerminate) {
  Json v = {{"data", {{"snapshot", "\xE2\x82\xAC\xE2\x82\xAC"}, {"refs", 1}}}};
  Json capped = cap_payload(v, 10);
  EXPECT_TRUE(capped.contains("data"));
  EXPECT_EQ(cap_payload(Json("abcdef"), 0),
            Json({{"success", true}, {"truncated", true}, {"data", kMarker}}));
}

}  // namespace

namespace {

// A report nested 100,000 deep (what a hostile page can make brixel print) is stripped and
// capped without running out of stack; it cannot be written, so nothing of it is kept.
TEST(CapPayload, DeeplyNestedReportIsStrippedAndCapped) {
  const std::size_t depth = 100000;
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"lifecycle":1,"a":[)";
  for (std::size_t i = 0; i < depth; ++i) text += "]}";
  Json v = Json::parse(text);
  strip_lifecycle(v);
  EXPECT_FALSE(v.contains("lifecycle"));
  EXPECT_FALSE(v["a"][0].contains("lifecycle"));
  EXPECT_EQ(cap_payload(std::move(v), 13000),
            Json({{"success", true}, {"truncated", true}, {"data", kMarker}}));
}

}  // namespace
