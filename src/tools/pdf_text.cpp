/*
 * Works at two levels: page_markdown turns the positioned words of one page into lines and then
 * Markdown, and assemble asks a renderer for one page after another and joins the answers under a
 * page and byte budget. page_markdown groups the whole page before it writes anything, because a
 * line counts as a heading only in relation to the size most of the page is set in. Nothing is
 * kept between calls.
 */
#include "tools/pdf_text.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/utf8.h"

namespace ulmio::tools::pdf_text {

std::size_t char_boundary_at_or_before(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // text[cut] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut would
  // split a character. "aé" is 3 bytes, so a limit of 2 moves back to 1 and keeps "a".
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string assemble(int page_count, const PageRenderer& render) {
  if (page_count <= 0) return {};
  bool cut = page_count > kMaxPages;
  const int last = std::min(page_count, kMaxPages);
  std::vector<std::string> pieces;
  std::size_t total = 0;
  bool stopped = false;
  for (int page = 1; page <= last; ++page) {
    auto text = render(page - 1);
    if (!text) {
      // A failed page does not count against the budget; the others still come through.
      pieces.push_back("[Page " + std::to_string(page) + " extraction failed: " + text.error() +
                       "]");
      continue;
    }
    // Only page text counts towards `total`; separators, failure notes and the marker come on top,
    // so the result can be longer than kMaxTextBytes. The comparison keeps the unsigned
    // subtraction from wrapping.
    const std::size_t budget = total >= kMaxTextBytes ? 0 : kMaxTextBytes - total;
    if (text->size() > budget) {
      text->resize(char_boundary_at_or_before(*text, budget));
      // Moving back to a boundary can leave `total` just under the limit, at 49,999 for example.
      // The loop then goes on, and `cut` makes sure the marker still follows at the end.
      cut = true;
    }
    total += text->size();
    pieces.push_back(std::move(*text));
    if (total >= kMaxTextBytes) {
      pieces.emplace_back(kStopMarker);
      stopped = true;
      break;
    }
  }
  if (!stopped && cut) pieces.emplace_back(kStopMarker);

  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += kSeparator;
    out += pieces[i];
  }
  return out;
}

namespace {

struct Line {
  std::string text;
  double top = 0, bottom = 0;
  double size = 0;  // the largest font size on the line
};

std::size_t utf8_chars(std::string_view s) { return base::utf8::count(s); }

std::vector<Line> group_lines(const std::vector<TextBox>& boxes) {
  std::vector<Line> lines;
  const TextBox* prev = nullptr;
  for (const auto& box : boxes) {
    if (box.text.empty()) continue;
    const double centre = box.y + box.height / 2;
    bool same_line = false;
    if (prev && !lines.empty()) {
      const Line& cur = lines.back();
      const double cur_centre = (cur.top + cur.bottom) / 2;
      // Half the smaller height, but at least one point, so small raised or lowered text stays on
      // its line. A line from 100 to 112 has its centre at 106; a box at 103 of height 8 has 107,
      // within the tolerance of 4.
      const double tolerance = std::max(1.0, std::min(box.height, cur.bottom - cur.top) * 0.5);
      // Same line: vertically aligned and not jumping back to the left margin.
      same_line = std::abs(centre - cur_centre) <= tolerance && box.x + 0.5 >= prev->x;
    }
    if (same_line) {
      Line& cur = lines.back();
      const double gap = box.x - (prev->x + prev->width);
      // Between words of size 10, a gap of more than 2 points counts as a blank.
      if (prev->space_after || gap > std::max(box.font_size, prev->font_size) * 0.2) {
        cur.text += ' ';
      }
      cur.text += box.text;
      cur.top = std::min(cur.top, box.y);
      cur.bottom = std::max(cur.bottom, box.y + box.height);
      cur.size = std::max(cur.size, box.font_size);
    } else {
      lines.push_back(Line{box.text, box.y, box.y + box.height, box.font_size});
    }
    prev = &box;
  }
  return lines;
}

// The size that most characters of the page are set in.
double body_size(const std::vector<Line>& lines) {
  std::map<long, std::size_t> chars_by_size;
  for (const auto& line : lines) {
    // Sizes are counted in half points, so 11.9 and 12.1 both fall under key 24 and add up as size
    // 12.
    chars_by_size[std::lround(line.size * 2)] += utf8_chars(line.text);
  }
  long best = 0;
  std::size_t most = 0;
  for (const auto& [size, chars] : chars_by_size) {
    // The map runs from small to large and the comparison is strict, so on a tie the smaller size
    // is the body.
    if (chars > most) {
      most = chars;
      best = size;
    }
  }
  return static_cast<double>(best) / 2;
}

// With a body size of 10, a line of 18 is level 1, 14 level 2, 12 level 3 and 11 plain text. A
// line of more than 200 characters is never a heading, whatever its size.
int heading_level(const Line& line, double body) {
  if (body <= 0 || line.size <= 0 || utf8_chars(line.text) > 200) return 0;
  const double ratio = line.size / body;
  if (ratio >= 1.75) return 1;
  if (ratio >= 1.4) return 2;
  if (ratio >= 1.15) return 3;
  return 0;
}

}  // namespace

std::string page_markdown(const std::vector<TextBox>& boxes) {
  const auto lines = group_lines(boxes);
  if (lines.empty()) return {};
  const double body = body_size(lines);

  std::string out;
  int prev_level = -1;  // -1: nothing written yet
  const Line* prev = nullptr;
  for (const auto& line : lines) {
    const int level = heading_level(line, body);
    if (prev) {
      const double height = std::max(1.0, prev->bottom - prev->top);
      const double gap = line.top - prev->bottom;
      const bool new_paragraph = level != 0 || prev_level != 0 || gap > height * 0.6 ||
                                 gap < -height;  // a jump upwards: a new column or block
      out += new_paragraph ? "\n\n" : "\n";
    }
    if (level > 0) out += std::string(static_cast<std::size_t>(level), '#') + ' ';
    out += line.text;
    prev_level = level;
    prev = &line;
  }
  return out;
}

}  // namespace ulmio::tools::pdf_text
