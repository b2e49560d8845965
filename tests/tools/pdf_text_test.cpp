/*
 * Checks the two steps that turn PDF pages into text: building Markdown for a page from positioned
 * words, and joining page texts under a limit of 100 pages and a budget of 50,000 bytes. Pages
 * come from a callback, so the cases use made-up texts and count how many pages are asked for.
 */
#include "tools/pdf_text.h"

#include <gtest/gtest.h>

#include <map>

using namespace ulmio::tools::pdf_text;

namespace {

// Puts the separator between pieces, not after the last, as the expected results need it.
std::string joined(std::initializer_list<std::string> pieces) {
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += kSeparator;
    out += p;
  }
  return out;
}

// Indexes start at 0 while the default texts start at 1: index 0 gives "p1". Listed indexes answer
// with their own text or error. The counter is kept as a pointer and must outlive the renderer.
PageRenderer pages_of(std::map<int, std::expected<std::string, std::string>> texts,
                      int* calls = nullptr) {
  return [texts = std::move(texts), calls](int index) {
    if (calls) ++*calls;
    auto it = texts.find(index);
    return it == texts.end() ? std::expected<std::string, std::string>(
                                   std::string("p").append(std::to_string(index + 1)))
                             : it->second;
  };
}

}  // namespace

TEST(Assemble, PageLimitAndBudget) {
  int calls = 0;
  const auto many = assemble(150, pages_of({}, &calls));
  EXPECT_EQ(calls, 100);
  EXPECT_TRUE(many.starts_with(std::string("p1") + std::string(kSeparator) + "p2"));
  EXPECT_TRUE(
      many.ends_with(std::string("p100") + std::string(kSeparator) + std::string(kStopMarker)));

  EXPECT_EQ(assemble(0, pages_of({})), "");
  EXPECT_EQ(assemble(2, pages_of({})), joined({"p1", "p2"}));

  // One page over the budget is cut and the rest is not read.
  calls = 0;
  const std::string big(60'000, 'x');
  EXPECT_EQ(assemble(3, pages_of({{0, big}}, &calls)),
            joined({std::string(50'000, 'x'), std::string(kStopMarker)}));
  EXPECT_EQ(calls, 1);

  // Exactly the budget: both texts and the marker, nothing cut.
  EXPECT_EQ(assemble(2, pages_of({{0, std::string(20'000, 'a')}, {1, std::string(30'000, 'b')}})),
            joined({std::string(20'000, 'a'), std::string(30'000, 'b'), std::string(kStopMarker)}));
}

// The text has 50,002 bytes and the cut at 50,000 would leave one byte of the last character, so
// the whole character goes.
TEST(Assemble, CutsAtACharacterBoundary) {
  std::string text(49'999, 'x');
  text += "\xE2\x82\xAC";  // a three-byte character straddling the budget
  const auto out = assemble(1, pages_of({{0, text}}));
  EXPECT_EQ(out, joined({std::string(49'999, 'x'), std::string(kStopMarker)}));
}

// "p1" uses 2 bytes and the error text none, which leaves 49,998 for the third page.
TEST(Assemble, FailedPageIsItsOwnPieceAndOutsideTheBudget) {
  const auto out = assemble(3, pages_of({{1, std::unexpected(std::string("bad stream"))},
                                         {2, std::string(50'000, 'z')}}));
  EXPECT_EQ(out, joined({"p1", "[Page 2 extraction failed: bad stream]", std::string(49'998, 'z'),
                         std::string(kStopMarker)}));
}

TEST(PageMarkdown, HeadingsFromSizesAndParagraphsFromGaps) {
  std::vector<TextBox> boxes = {
      {"Annual", 50, 40, 80, 22, 22, true},   {"report", 135, 40, 80, 22, 22, false},
      {"Results", 50, 80, 60, 14, 14, false}, {"First", 50, 100, 30, 11, 11, true},
      {"line", 82, 100, 20, 11, 11, false},   {"second", 50, 113, 40, 11, 11, false},
      {"New", 50, 150, 20, 11, 11, true},     {"paragraph", 72, 150, 50, 11, 11, false},
  };
  EXPECT_EQ(page_markdown(boxes),
            "# Annual report\n\n### Results\n\nFirst line\nsecond\n\nNew paragraph");
  EXPECT_EQ(page_markdown({}), "");
}
