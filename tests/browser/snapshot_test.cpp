/*
 * Checks how a snapshot report is fitted into a budget of 13000 bytes. page_fresh_snapshot returns
 * the answer together with what should happen to the cache: clear it when the report fits, replace
 * it when the text was split, keep it when there is no text to split. The cache holds the page
 * texts and a base report without them, from which snapshot_page_value builds a numbered page.
 * cached_page puts the range and presence checks in front of that.
 */
#include "browser/snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "payload/shaping.h"

namespace {

using namespace ulmio::browser;
using ulmio::payload::json_byte_len;
using Json = shell::Json;
using Effect = FreshSnapshot::CacheEffect;

// Paging drops refs but keeps title, so the tests can tell the removed members from the kept ones.
Json snapshot_report(const std::string& text) {
  return {{"success", true},
          {"data", {{"snapshot", text}, {"refs", {{"e1", {{"role", "link"}}}}}, {"title", "T"}}}};
}

// Short lines adding up to `total` bytes.
std::string lines_of(std::size_t total) {
  std::string text;
  while (text.size() + 50 <= total) text += std::string(49, 'x') + "\n";
  // What is left under 50 bytes becomes a last line without a line feed. A total of 120 gives two
  // lines and 20 y's, and 25000 gives exactly 500 lines and no rest.
  text += std::string(total - text.size(), 'y');
  return text;
}

TEST(FreshSnapshot, ExactlyTheBudgetIsAnsweredWholeAndClearsTheCache) {
  Json report = snapshot_report("");
  // The report is measured with an empty text first, and each added s costs one byte, which lands
  // it exactly on 13000.
  report["data"]["snapshot"] = std::string(13000 - json_byte_len(report), 's');
  ASSERT_EQ(json_byte_len(report), 13000u);
  auto fresh = page_fresh_snapshot(report);
  EXPECT_EQ(fresh.effect, Effect::clear);
  EXPECT_EQ(fresh.answer, report);

  // One more byte makes 13001. Removing refs alone would bring it back under the budget, yet the
  // text is still split in two.
  report["data"]["snapshot"] = report["data"]["snapshot"].get<std::string>() + "s";
  auto paged = page_fresh_snapshot(report);
  EXPECT_EQ(paged.effect, Effect::replace);
  EXPECT_FALSE(paged.answer["data"].contains("refs"));
  ASSERT_TRUE(paged.cache);
  EXPECT_EQ(paged.cache->pages.size(), 2u);
}

TEST(FreshSnapshot, PagesCarryNumbersAndTheNote) {
  auto fresh = page_fresh_snapshot(snapshot_report(lines_of(25000)));
  ASSERT_EQ(fresh.effect, Effect::replace);
  const auto& cache = *fresh.cache;
  ASSERT_EQ(cache.pages.size(), 3u);
  // The base is stored without the text, which lives only in pages and is put back when a page is
  // built.
  EXPECT_FALSE(cache.base["data"].contains("snapshot"));
  EXPECT_FALSE(cache.base["data"].contains("refs"));

  const Json& first = fresh.answer;
  EXPECT_EQ(first["page"], 1);
  EXPECT_EQ(first["total_pages"], 3);
  EXPECT_EQ(
      first["note"],
      "large snapshot split into 3 pages; request page=2 for the next section \xE2\x80\x94 refs "
      "from every page stay valid until the next snapshot");
  EXPECT_EQ(first["data"]["snapshot"], cache.pages[0]);
  EXPECT_EQ(first["data"]["title"], "T");
  EXPECT_FALSE(first.contains("truncated"));

  auto third = cached_page(cache, 3);
  ASSERT_TRUE(third);
  // The note tells how to ask for the next section, so the last page has none.
  EXPECT_FALSE(third->contains("note"));
  EXPECT_EQ((*third)["page"], 3);
  EXPECT_EQ(cached_page(cache, 4).error(), "page 4 out of range \xE2\x80\x94 snapshot has 3 pages");
  EXPECT_EQ(cached_page(std::nullopt, 2).error(),
            "no paginated snapshot cached \xE2\x80\x94 take a fresh snapshot (page 1) first");
}

TEST(FreshSnapshot, EmptyTextOverTheBudgetIsOnePageWithoutANote) {
  Json report = snapshot_report("");
  // Here refs alone exceeds the budget. The empty text still makes one page, so there is always a
  // page 1 to answer with.
  report["data"]["refs"] = {{"big", std::string(14000, 'r')}};
  auto fresh = page_fresh_snapshot(report);
  ASSERT_EQ(fresh.effect, Effect::replace);
  EXPECT_EQ(fresh.cache->pages, std::vector<std::string>{""});
  EXPECT_EQ(fresh.answer["total_pages"], 1);
  EXPECT_EQ(fresh.answer["data"]["snapshot"], "");
  EXPECT_FALSE(fresh.answer.contains("note"));
}

TEST(FreshSnapshot, WithoutAStringSnapshotTheReportIsCappedAndTheCacheKept) {
  Json no_data = {{"success", true}, {"items", std::string(20000, 'z')}};
  auto a = page_fresh_snapshot(no_data);
  // Nothing could be paged, so pages cached from an earlier snapshot stay available.
  EXPECT_EQ(a.effect, Effect::keep);
  EXPECT_LE(json_byte_len(a.answer), 13000u);

  Json not_string = {{"data", {{"snapshot", Json::array({std::string(20000, 'z')})}, {"refs", 1}}}};
  auto b = page_fresh_snapshot(not_string);
  EXPECT_EQ(b.effect, Effect::keep);
  EXPECT_FALSE(b.answer["data"].contains("snapshot"));  // it stays removed
  EXPECT_FALSE(b.answer["data"].contains("refs"));
}

TEST(SnapshotPageValue, NonObjectBaseIsCappedAsItIs) {
  // An array has no place for page numbers or data, so the base comes back unchanged and the page
  // texts are not used.
  SnapshotCache cache{{"a", "b"}, Json::array({1})};
  EXPECT_EQ(snapshot_page_value(cache, 1), Json::array({1}));
}

TEST(SnapshotPageValue, EveryPageFitsTheBudget) {
  auto fresh = page_fresh_snapshot(snapshot_report(lines_of(200000)));
  ASSERT_TRUE(fresh.cache);
  // Pages are counted from 1, hence the n - 1 below. Each text must come back whole, so the split
  // has to leave room for the numbers and the note that are added to it.
  for (std::size_t n = 1; n <= fresh.cache->pages.size(); ++n) {
    auto page = snapshot_page_value(*fresh.cache, n);
    EXPECT_LE(json_byte_len(page), 13000u) << n;
    EXPECT_EQ(page["data"]["snapshot"], fresh.cache->pages[n - 1]);
  }
}

}  // namespace
