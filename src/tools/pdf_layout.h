#pragma once
// Where the PDF writer puts each line of a document: pure layout, no drawing, so baselines,
// wrapping and page breaks are tested without a PDF library.
#include <string>
#include <string_view>
#include <vector>

namespace ulmio::tools::pdf_layout {

inline constexpr double kPageWidth = 595.28;  // A4 in points
inline constexpr double kPageHeight = 841.89;
inline constexpr double kMargin = 50;
inline constexpr double kTextWidth = kPageWidth - 2 * kMargin;  // 495.28
inline constexpr double kBulletWidth = kTextWidth - 20;         // 475.28
inline constexpr double kBlockGap = 8;

struct PlacedLine {
  std::string text;
  double x = 0;
  double baseline = 0;  // measured from the top edge
  double size = 0;
  bool bold = false;
  friend bool operator==(const PlacedLine&, const PlacedLine&) = default;
};

using Page = std::vector<PlacedLine>;

// The largest whole number of characters that fits `width` at `size` (an estimate, not glyph
// metrics), computed in single precision as the layout has always done.
std::size_t wrap_limit(double size, double width);

// Splits a line into wrapped lines of at most the limit of characters (Unicode scalar values),
// breaking at the last blank where there is one.
std::vector<std::string> wrap_line(std::string_view text, double size, double width);

// Lays out the whole content: "# ", "## ", "### " headings, "- " / "* " bullets, paragraph
// lines (bold when they hold "**", which is removed), blocks separated by a blank line.
// Always at least one page.
std::vector<Page> layout(std::string_view content);

// Unicode white space trimmed at both ends / at the start.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);

}  // namespace ulmio::tools::pdf_layout
