/*
 * Checks how requests to the browser are turned into argument lists, and which requests are
 * refused with an error text. The builders return either a list or an error, and show folds both
 * into one string so that tables can compare them. Snapshot requests also carry a page number, and
 * batches are checked through their time limit, flags and input text. No browser is started.
 */
#include "browser/argv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulmio::browser;

// One ASCII byte is one character, so n is also the count that the "too long" messages report.
std::string bytes(std::size_t n) { return std::string(n, 'x'); }

// Either the argument list or the error text, for compact tables.
std::string show(const ArgsResult& r) {
  if (!r) return "error: " + r.error();
  std::string out;
  // The brackets keep an empty argument, shown as "[]", apart from an empty list, shown as "".
  for (const auto& a : *r) out += "[" + a + "]";
  return out;
}

TEST(ElementArgs, NormaliseExceptGetTextAndCheckInOrder) {
  EXPECT_EQ(show(target_args("e12")), "[@e12]");
  // Blanks are not an empty target: they pass the required check and only then are trimmed to an
  // empty argument. The empty string on the next line is refused.
  EXPECT_EQ(show(target_args("   ")), "[]");
  EXPECT_EQ(show(target_args("")), "error: target (ref or selector) is required");
  // Reading text passes the target on untouched, blanks included, while reading a value trims it
  // and adds the "@".
  EXPECT_EQ(show(get_text_args(" e12 ")), "[text][ e12 ]");
  EXPECT_EQ(show(get_value_args(" e12 ")), "[value][@e12]");
  // The reference is taken out of a longer description: "link [ref=e7]" becomes "@e7".
  EXPECT_EQ(show(target_text_args("link [ref=e7]", "text", "hello")), "[@e7][hello]");
  EXPECT_EQ(show(target_text_args("e1", "text", "")), "[@e1][]");
  EXPECT_EQ(show(target_text_args("e1", "text", bytes(5001))),
            "error: text too long: 5001 chars (max 5000)");
  // Both values are over their limits, and the error names the target, so the target is checked
  // first.
  EXPECT_EQ(show(target_text_args(bytes(501), "text", bytes(6000))),
            "error: target too long: 501 chars (max 500)");
  // The middle argument is the name used in the error; the limit stays 5000.
  EXPECT_EQ(show(target_text_args("e1", "value", bytes(5001))),
            "error: value too long: 5001 chars (max 5000)");
  EXPECT_EQ(show(upload_start_args("", 0)), "error: target (ref or selector) is required");
  // Only the number of files is passed, with 1 to 10 allowed; the files themselves do not appear
  // in the list. The line above shows that a missing target is reported before a bad count.
  EXPECT_EQ(show(upload_start_args("e1", 0)), "error: upload requires 1-10 files");
  EXPECT_EQ(show(upload_start_args("e1", 11)), "error: upload requires 1-10 files");
  EXPECT_EQ(show(upload_start_args(" e1", 10)), "[@e1]");
}

// Some rows pin down which check comes first. With "sideways" and 50001 pixels the direction is
// reported, and a find value of 501 characters is reported before the text that fill lacks.
// Changing the order of the checks changes the message a caller gets.
TEST(PageArgs, ChecksAndArgumentLists) {
  // Input that is not used is not checked either: with 500 milliseconds given, a selector of 900
  // characters is ignored, and dismiss ignores a text of 10000. Accept does use its text, so the
  // same length is refused there. An empty dialog text is still passed on as an argument, while an
  // absent one adds none.
  const std::vector<std::pair<ArgsResult, std::string>> cases = {
      {press_args(""), "[]"},
      {press_args(bytes(65)), "error: key too long: 65 chars (max 64)"},
      {keyboard_insert_args("h\xC3\xA9llo"), "[inserttext][h\xC3\xA9llo]"},
      {frame_args("main"), "[main]"},
      {frame_args(""), "error: selector (or \"main\") is required"},
      {frame_args(bytes(501)), "error: selector too long: 501 chars (max 500)"},
      {wait_args(30000, std::nullopt), "[30000]"},
      {wait_args(30001, std::nullopt), "error: max 30000ms"},
      {wait_args(0, std::nullopt), "[0]"},
      {wait_args(500, bytes(900)), "[500]"},
      {wait_args(std::nullopt, ""), "[]"},
      {wait_args(std::nullopt, bytes(501)), "error: selector too long: 501 chars (max 500)"},
      {wait_args(std::nullopt, std::nullopt), "error: provide milliseconds or selector"},
      {scroll_args("Down", std::nullopt), "error: direction must be up, down, left, or right"},
      {scroll_args("down", std::nullopt), "[down]"},
      {scroll_args("left", 0), "[left][0]"},
      {scroll_args("down", 50000), "[down][50000]"},
      {scroll_args("down", 50001), "error: pixels too large"},
      {scroll_args("sideways", 50001), "error: direction must be up, down, left, or right"},
      {dialog_args("dismiss", bytes(10000)), "[dismiss]"},
      {dialog_args("status", std::nullopt), "[status]"},
      {dialog_args("accept", std::nullopt), "[accept]"},
      {dialog_args("accept", ""), "[accept][]"},
      {dialog_args("accept", bytes(10000)), "error: text too long: 10000 chars (max 5000)"},
      {dialog_args("Accept", std::nullopt), "error: action must be accept, dismiss, or status"},
      {find_args("label", "Email", "fill", "hello"), "[label][Email][fill][hello]"},
      {find_args("label", "Email", "click", std::nullopt), "[label][Email][click]"},
      {find_args("role", "", "hover", "t"), "[role][][hover][t]"},
      {find_args("css", "x", "press", std::nullopt),
       "error: locator must be one of [\"role\", \"text\", \"label\", \"placeholder\", \"alt\", "
       "\"title\", \"testid\"]"},
      {find_args("role", "x", "press", std::nullopt),
       "error: action must be one of [\"click\", \"fill\", \"type\", \"hover\", \"focus\", "
       "\"check\", \"uncheck\", \"text\", \"value\"]"},
      {find_args("role", "x", "type", std::nullopt), "error: fill/type require `text`"},
      {find_args("role", bytes(501), "fill", std::nullopt),
       "error: value too long: 501 chars (max 500)"},
      {find_args("role", "x", "click", bytes(5001)), "error: text too long: 5001 chars (max 5000)"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(show(cases[i].first), cases[i].second) << "case " << i;
}

TEST(NavigationArgs, TabDiffScreenshotOpen) {
  // Unlike dismiss above, the tab action list checks the target's length even though it then drops
  // the target. Switch passes the tab id alone, without the word switch. For diff_snapshot_args an
  // empty selector still adds --selector with an empty value, while an absent one adds nothing;
  // for screenshots, false and absent mean the same.
  const std::vector<std::pair<ArgsResult, std::string>> cases = {
      {open_args("https://a.example"), "[https://a.example]"},
      {open_args("ftp://a"), "error: Only http(s) URLs are allowed: ftp://a"},
      {tab_args("list", "anything"), ""},
      {tab_args("list", bytes(2001)), "error: target too long: 2001 chars (max 2000)"},
      {tab_args("new", std::nullopt), "[new]"},
      {tab_args("new", "https://x"), "[new][https://x]"},
      {tab_args("new", "about:blank"), "error: Only http(s) URLs are allowed: about:blank"},
      {tab_args("close", std::nullopt), "[close]"},
      {tab_args("close", "t3"), "[close][t3]"},
      {tab_args("switch", "t2"), "[t2]"},
      {tab_args("switch", std::nullopt), "error: switch requires a tab id (t1, t2\xE2\x80\xA6)"},
      {tab_args("List", std::nullopt), "error: action must be list, new, switch, or close"},
      {diff_snapshot_args(std::nullopt), "[snapshot]"},
      {diff_snapshot_args(""), "[snapshot][--selector][]"},
      {diff_snapshot_args(bytes(501)), "error: selector too long: 501 chars (max 500)"},
      {screenshot_args(std::nullopt), ""},
      {screenshot_args(false), ""},
      {screenshot_args(true), "[--full]"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(show(cases[i].first), cases[i].second) << "case " << i;
}

TEST(SnapshotRequest, FlagsInOrderChecksAndPage) {
  // The values follow the declaration order of the fields, so reordering SnapshotOpts would change
  // this test. The second one is false and adds no flag, and the unset page comes out as 1.
  SnapshotOpts all{true, false, true, 3, "main", std::nullopt};
  auto r = snapshot_request(all);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->args, (Args{"-i", "-c", "-d", "3", "-s", "main"}));
  EXPECT_EQ(r->page, 1u);

  EXPECT_EQ(snapshot_request(std::nullopt)->args, Args{});
  // An empty selector is still a given selector: -s is added with an empty value.
  EXPECT_EQ(snapshot_request(SnapshotOpts{.selector = ""})->args, (Args{"-s", ""}));
  // Pages count from 1, and 0 is read as the first page instead of being refused.
  EXPECT_EQ(snapshot_request(SnapshotOpts{.page = 0})->page, 1u);
  EXPECT_EQ(snapshot_request(SnapshotOpts{.page = 1})->page, 1u);
  EXPECT_EQ(snapshot_request(SnapshotOpts{.page = 7})->page, 7u);
  EXPECT_EQ(snapshot_request(SnapshotOpts{.depth = 20})->args, (Args{"-d", "20"}));
  // The checks hold for every page, also for pages served from the cache.
  EXPECT_EQ(snapshot_request(SnapshotOpts{.depth = 0, .page = 2}).error(),
            "depth must be between 1 and 20");
  // Together with the accepted depth of 20 and the refused 0 above, this fixes the upper end of
  // the range.
  EXPECT_EQ(snapshot_request(SnapshotOpts{.depth = 21}).error(), "depth must be between 1 and 20");
  EXPECT_EQ(snapshot_request(SnapshotOpts{.selector = bytes(501)}).error(),
            "selector too long: 501 chars (max 500)");
}

TEST(Batch, TimeoutArgumentsAndStdin) {
  // The rows fit 30 + 8n seconds, held between 90 and 200. Seven commands give 86, raised to 90; 8
  // give 94; 21 give 198; 22 give 206, lowered to 200. A huge count such as 100000 stays at the
  // upper limit.
  const std::vector<std::pair<std::size_t, int>> timeouts = {
      {1, 90}, {7, 90}, {8, 94}, {21, 198}, {22, 200}, {50, 200}, {100000, 200}};
  for (auto [n, secs] : timeouts) EXPECT_EQ(batch_timeout_secs(n), secs) << n;
  EXPECT_EQ(batch_args(true), (Args{"--json", "--bail"}));
  EXPECT_EQ(batch_args(false), (Args{"--json"}));
  // Each command becomes an array of its own inside one outer array. Quotes and line breaks are
  // escaped, so the text stays on one line, while the two UTF-8 bytes of \xC3\xA9 pass unchanged.
  EXPECT_EQ(
      batch_stdin({{"click", "@e3"}, {"fill", "@e4", "hi \"x\" \xC3\xA9\n"}, {"press", "Enter"}}),
      "[[\"click\",\"@e3\"],[\"fill\",\"@e4\",\"hi \\\"x\\\" "
      "\xC3\xA9\\n\"],[\"press\",\"Enter\"]]");
}

}  // namespace
