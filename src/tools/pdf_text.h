#pragma once
// Turning the pages of a PDF into the text that read_pdf answers: the page-by-page budget and
// the Markdown of one page built from its positioned words. Pure; the PDF library stays in
// pdf.cpp.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ulmio::tools::pdf_text {

inline constexpr int kMaxPages = 100;
inline constexpr std::size_t kMaxTextBytes = 50'000;
inline constexpr std::string_view kSeparator = "\n\n---\n\n";
inline constexpr std::string_view kStopMarker =
    "[PDF extraction stopped at the desktop safety limit]";

// Renders page `index` (0-based) as Markdown, or gives the reason it could not.
using PageRenderer = std::function<std::expected<std::string, std::string>(int index)>;

// The pieces of a document of `page_count` pages joined by the separator: at most 100 pages
// and 50,000 bytes of page text, a failed page as its own piece, the stop marker when cut.
std::string assemble(int page_count, const PageRenderer& render);

// The largest length <= limit that ends on a UTF-8 character boundary of `text`.
std::size_t char_boundary_at_or_before(std::string_view text, std::size_t limit);

// One word (or run of text) of a page as the extractor reports it, in reading order.
struct TextBox {
  std::string text;                            // UTF-8
  double x = 0, y = 0, width = 0, height = 0;  // top-left origin, points
  double font_size = 0;  // or any measure that grows with it, such as the box height
  bool space_after = false;
};

// Lines from the words, paragraphs from the gaps between lines, and headings ("#", "##",
// "###") from lines set clearly larger than the page's body text.
std::string page_markdown(const std::vector<TextBox>& boxes);

}  // namespace ulmio::tools::pdf_text
