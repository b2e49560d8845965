/*
 * Turns marked-up text into pages of positioned lines in one pass: layout cuts the content into
 * blocks and lines and picks size, indent and weight from how a line starts. wrap_line then splits
 * the line by an estimated character count, and Cursor gives each piece its baseline and opens a
 * page when the next one would fall below the bottom margin. The vertical position lives in
 * Cursor::y alone, which layout also moves directly for gaps, so lines have to be drawn in reading
 * order.
 */
#include "tools/pdf_layout.h"

#include <cstdint>

#include "base/utf8.h"

namespace ulmio::tools::pdf_layout {

namespace {

constexpr double kLastBaseline = kPageHeight - kMargin;  // 791.89

bool is_white_space(char32_t c) {
  // Includes the no-break spaces U+00A0 and U+202F, so trimming removes them, while wrap_line
  // breaks at U+0020 alone.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Byte offset after the first `count` characters (or the end).
std::size_t offset_after_chars(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  while (count > 0 && pos < s.size()) {
    base::utf8::next(s, pos);
    --count;
  }
  return pos;
}

// Steps over at most `limit` characters instead of counting the whole text, so wrapping a long
// line does not rescan its tail for each piece.
bool more_chars_than(std::string_view s, std::size_t limit) {
  return offset_after_chars(s, limit) < s.size();
}

struct Style {
  double size;
  bool bold;
};

class Cursor {
 public:
  std::vector<Page> pages{Page{}};
  double y = kMargin;

  void draw(std::string text, double x, double size, bool bold) {
    const double advance = size * 1.5;
    // The baseline moves down before the line is placed: the first line of a page at size 11 sits
    // at 50 + 16.5 = 66.5.
    y += advance;
    // A gap added to y is not checked until the next draw, so gaps at the end of the content never
    // open an empty page.
    if (y > kLastBaseline) {
      pages.emplace_back();
      y = kMargin + advance;
    }
    pages.back().push_back(PlacedLine{std::move(text), x, y, size, bold});
  }
};

std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto hit = text.find(what, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    // Matches do not overlap: "a***b" loses two stars and keeps one.
    pos = hit + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = 0;
    if (!is_white_space(base::utf8::next(text, len))) break;
    text.remove_prefix(len);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  // An ill-formed sequence reads as U+FFFD, which is no white space, so trimming stops there.
  while (!text.empty()) {
    std::size_t start = text.size();
    if (!is_white_space(base::utf8::previous(text, start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::size_t wrap_limit(double size, double width) {
  // At size 11 a character counts as 5.28 points, so the text width gives 495.28 / 5.28 = 93.8,
  // cut to 93, and the bullet width gives 90.
  const float per_char = static_cast<float>(size) * 0.48f;
  const float chars = static_cast<float>(width) / per_char;
  // The negated test also catches NaN, which `chars < 1` would let through to the cast.
  if (!(chars >= 1.0f)) return 0;
  return static_cast<std::size_t>(chars);
}

std::vector<std::string> wrap_line(std::string_view text, double size, double width) {
  const std::size_t limit = wrap_limit(size, width);
  // With a limit of 0 the loop below would cut nothing off and never end.
  if (limit == 0) return {std::string(text)};
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    if (!more_chars_than(rest, limit)) {
      lines.emplace_back(rest);
      break;
    }
    const std::size_t head_end = offset_after_chars(rest, limit);
    const auto head = rest.substr(0, head_end);
    const auto blank = head.rfind(' ');
    // The piece stops before the blank and trim_start then drops it, so `rest` shrinks even when
    // the blank is at offset 0. With limit 5, "ab cdef" has the head "ab cd" and gives "ab" and
    // "cdef".
    const std::size_t cut = blank == std::string_view::npos ? head_end : blank;
    lines.emplace_back(rest.substr(0, cut));
    rest = trim_start(rest.substr(cut));
  }
  return lines;
}

std::vector<Page> layout(std::string_view content) {
  Cursor cursor;
  std::size_t block_start = 0;
  while (block_start <= content.size()) {
    auto block_end = content.find("\n\n", block_start);
    if (block_end == std::string_view::npos) block_end = content.size();
    const auto block = content.substr(block_start, block_end - block_start);

    // Lines as a text reader sees them: no empty line after a final line feed.
    std::size_t line_start = 0;
    while (line_start < block.size()) {
      auto line_end = block.find('\n', line_start);
      if (line_end == std::string_view::npos) line_end = block.size();
      auto raw = block.substr(line_start, line_end - line_start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      const auto line = trim(raw);

      if (line.empty()) {
        // Text with CRLF line ends holds no "\n\n", so its blank lines arrive here and add the
        // same gap as a block end.
        cursor.y += kBlockGap;
      } else if (line.starts_with("### ") || line.starts_with("## ") || line.starts_with("# ")) {
        // `marker` is the number of bytes to cut, blank included. A lone "#" lost its blank in
        // trim and is laid out as a paragraph.
        const std::size_t marker = line.starts_with("### ") ? 4 : line.starts_with("## ") ? 3 : 2;
        const double size = marker == 4 ? 14 : marker == 3 ? 17 : 22;
        for (auto& wrapped : wrap_line(line.substr(marker), size, kTextWidth)) {
          cursor.draw(std::move(wrapped), kMargin, size, true);
        }
      } else if (line.starts_with("- ") || line.starts_with("* ")) {
        // The bullet and its blank are wrapped with the text and take two of the first piece's 90
        // characters.
        const std::string item = "\xE2\x80\xA2 " + std::string(line.substr(2));
        bool first = true;
        for (auto& wrapped : wrap_line(item, 11, kBulletWidth)) {
          cursor.draw(std::move(wrapped), first ? 70 : 82, 11, false);
          first = false;
        }
      } else {
        // One "**" makes the whole line bold, since weight is held per placed line. A line of just
        // "**" becomes empty, wraps to no pieces and takes no space.
        const bool bold = line.find("**") != std::string_view::npos;
        const std::string plain = remove_all(line, "**");
        for (auto& wrapped : wrap_line(plain, 11, kTextWidth)) {
          cursor.draw(std::move(wrapped), kMargin, 11, bold);
        }
      }
      line_start = line_end + 1;
    }
    cursor.y += kBlockGap;
    block_start = block_end + 2;
  }
  // A member of a local is not moved implicitly; without std::move the pages would be copied.
  return std::move(cursor.pages);
}

}  // namespace ulmio::tools::pdf_layout
