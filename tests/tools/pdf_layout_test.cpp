/*
 * Pins how Markdown-like text is wrapped and placed on pages, down to exact coordinates. Headings,
 * bullets and plain lines are each wrapped to the number of characters their font size allows,
 * then placed while a baseline moves down the page. The expected baselines follow from a top of 50
 * and an advance of 1.5 times the font size, so a change to either shifts them.
 */
#include "tools/pdf_layout.h"

#include <gtest/gtest.h>

using namespace ulmio::tools::pdf_layout;

// A character counts as 0.48 of the font size, rounded down per line: at size 11 that is 5.28, so
// a width of 1 holds none.
TEST(WrapLimit, CharactersPerLineForEachStyle) {
  EXPECT_EQ(wrap_limit(11, kTextWidth), 93u);
  EXPECT_EQ(wrap_limit(11, kBulletWidth), 90u);
  EXPECT_EQ(wrap_limit(14, kTextWidth), 73u);
  EXPECT_EQ(wrap_limit(17, kTextWidth), 60u);
  EXPECT_EQ(wrap_limit(22, kTextWidth), 46u);
  EXPECT_EQ(wrap_limit(11, 1), 0u);
}

// The limit counts characters, not bytes: four two-byte letters at a limit of 3 split after the
// third letter. Without a blank inside the limit the cut is hard.
TEST(WrapLine, BreaksAtTheLastBlankOrHardAtTheLimit) {
  struct Case {
    std::string text;
    double width;  // at size 11: limit = floor(width / 5.28)
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", kTextWidth, {}},
      {"short", kTextWidth, {"short"}},
      {"aaaa bbbb cccc", 5.28 * 10, {"aaaa bbbb", "cccc"}},
      {"aaaaaaaaaaaa", 5.28 * 5, {"aaaaa", "aaaaa", "aa"}},
      {"aaaa     bbbb", 5.28 * 6, {"aaaa ", "bbbb"}},  // cut before the last blank of six
      {"abcde   ", 5.28 * 5, {"abcde"}},               // a rest of only blanks ends it
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5.28 * 3, {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"one two", 1, {"one two"}},  // a limit of 0: one line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_line(c.text, 11, c.width), c.lines) << c.text;
  }
}

// The title's baseline is 50 + 33 = 83, and the paragraph's is 83 + 8 for the block gap + 16.5 =
// 107.5. One marked word makes the whole line bold.
TEST(Layout, HeadingThenBoldParagraph) {
  const auto pages = layout("# Title\n\nA **strong** word");
  ASSERT_EQ(pages.size(), 1u);
  const Page expected = {
      {"Title", 50, 83, 22, true},
      {"A strong word", 50, 107.5, 11, true},
  };
  EXPECT_EQ(pages[0], expected);
}

TEST(Layout, StylesOfEachKindOfLine) {
  const auto pages = layout("## Two\n### Three\n- item\n* star\n#### four\n  padded  \r\n\nnext");
  ASSERT_EQ(pages.size(), 1u);
  const Page expected = {
      {"Two", 50, 75.5, 17, true},
      {"Three", 50, 96.5, 14, true},
      {"\xE2\x80\xA2 item", 70, 113, 11, false},
      {"\xE2\x80\xA2 star", 70, 129.5, 11, false},
      {"#### four", 50, 146, 11, false},
      {"padded", 50, 162.5, 11, false},
      {"next", 50, 187, 11, false},  // block gap 8 before it
  };
  EXPECT_EQ(pages[0], expected);
}

// The item's text is 92 characters, over the bullet limit of 90, so it breaks at the blank before
// "tail". The rest starts 12 further right, under the text and not under the mark.
TEST(Layout, WrappedBulletIndentsFollowingLines) {
  const std::string item = "- " + std::string(87, 'a') + " tail";
  const auto pages = layout(item);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].x, 70);
  EXPECT_EQ(pages[0][0].text, "\xE2\x80\xA2 " + std::string(87, 'a'));
  EXPECT_EQ(pages[0][1].x, 82);
  EXPECT_EQ(pages[0][1].text, "tail");
}

TEST(Layout, EmptyLinesMoveTheCursorAndThe45thLineBreaksThePage) {
  std::string content;
  for (int i = 1; i <= 46; ++i) content += "line " + std::to_string(i) + "\n";
  const auto pages = layout(content);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 44u);
  // 50 + 44 * 16.5 = 776 still fits; a 45th line at 792.5 does not.
  EXPECT_DOUBLE_EQ(pages[0].back().baseline, 50 + 44 * 16.5);
  EXPECT_EQ(pages[1][0].text, "line 45");
  EXPECT_DOUBLE_EQ(pages[1][0].baseline, 66.5);
  EXPECT_DOUBLE_EQ(pages[1][1].baseline, 83);

  const auto gaps = layout("a\n\n\n\nb");  // blocks "a", "", "b"
  EXPECT_DOUBLE_EQ(gaps[0][1].baseline, 66.5 + 8 + 8 + 16.5);
  const auto inner_blank = layout("a\n \nb");
  EXPECT_DOUBLE_EQ(inner_blank[0][1].baseline, 66.5 + 8 + 16.5);
}

// After 44 lines at 776 the heading would need 776 + 33 = 809, so it starts the new page at 50 +
// 33 = 83.
TEST(Layout, HeadingAtThePageEndMovesWithItsOwnAdvance) {
  std::string content;
  for (int i = 0; i < 44; ++i) content += "x\n";
  content += "# Big";
  const auto pages = layout(content);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1][0], (PlacedLine{"Big", 50, 83, 22, true}));
}

TEST(Layout, EmptyContentIsOneEmptyPage) {
  const auto pages = layout("");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].empty());
}
