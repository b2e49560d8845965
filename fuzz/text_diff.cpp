// vantor's text difference between two readings of an element. Invariants: the edit script
// turns the old characters into the new ones (applying it gives the new text as the difference
// reads it: invalid UTF-8 already replaced, one U+FFFD per maximal subpart), and its work is
// bounded (libFuzzer's -timeout fails a slow input).
#include <cstdint>
#include <string>
#include <string_view>

#include "invariants.h"
#include "text_format.h"
#include "traversal_diff.h"
#include "unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cut = text.find('\xff');
  const std::string before(text.substr(0, cut));
  const std::string after(cut == std::string_view::npos ? std::string_view{}
                                                        : text.substr(cut + 1));
  const auto from = ulmio::axolin::grapheme_clusters(before);
  const auto to = ulmio::axolin::grapheme_clusters(after);
  const auto steps = ulmio::axolin::shortest_edit_script(from, to);

  using Kind = ulmio::axolin::EditStep::Kind;
  std::size_t next_from = 0, next_to = 0;
  std::string rebuilt;
  for (const auto& s : steps) {
    if (s.kind == Kind::insert) {
      fuzz::check(s.index == next_to && s.index < to.size(), "insertion out of order");
      rebuilt += to[next_to++];
      continue;
    }
    fuzz::check(s.index == next_from && s.index < from.size(), "old character out of order");
    ++next_from;
    if (s.kind == Kind::keep) {
      fuzz::check(next_to < to.size(), "kept past the new text");
      rebuilt += to[next_to++];
    }
  }
  fuzz::check(next_from == from.size(), "old characters left over");
  fuzz::check(rebuilt == ulmio::axolin::valid_utf8(after), "the script does not give the new text",
              after);
  (void)ulmio::axolin::AttributeChangeDetail::from_texts(before, after);
  return 0;
}
