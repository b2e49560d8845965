// The one UTF-8 reading of the system: each maximal subpart of an ill-formed sequence is one
// U+FFFD, whichever caller reads it.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::utf8::kReplacement;

struct Case {
  const char* what;
  std::string bytes;
  std::vector<char32_t> chars;  // as next() reads them
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // well-formed
      {"empty", "", {}},
      {"ASCII", "a/", {U'a', U'/'}},
      {"two bytes", "\xC3\xA9", {U'\u00E9'}},
      {"three bytes", "\xE2\x82\xAC", {U'\u20AC'}},
      {"four bytes", "\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"largest scalar value", "\xF4\x8F\xBF\xBF", {U'\U0010FFFF'}},
      {"a literal U+FFFD", "\xEF\xBF\xBD", {kReplacement}},
      // truncated: the started sequence is one subpart
      {"truncated three-byte at the end", "a\xE2\x82", {U'a', kReplacement}},
      {"truncated four-byte at the end", "\xF0\x9F\x98", {kReplacement}},
      {"truncated three-byte before ASCII",
       "\xE2\x82"
       "a",
       {kReplacement, U'a'}},
      {"lead byte alone", "\xC3", {kReplacement}},
      {"continuation bytes alone", "\x80\xBF", {kReplacement, kReplacement}},
      // overlong: the lead byte cannot start any well-formed sequence with that second byte
      {"overlong slash", "\xC0\xAF", {kReplacement, kReplacement}},
      {"overlong three-byte", "\xE0\x80\xAF", {kReplacement, kReplacement, kReplacement}},
      {"overlong four-byte",
       "\xF0\x80\x80\xAF",
       {kReplacement, kReplacement, kReplacement, kReplacement}},
      // encoded surrogates are not scalar values
      {"high surrogate", "\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},
      {"low surrogate",
       "\xED\xBF\xBF"
       "b",
       {kReplacement, kReplacement, kReplacement, U'b'}},
      // out of range
      {"above U+10FFFF",
       "\xF4\x90\x80\x80",
       {kReplacement, kReplacement, kReplacement, kReplacement}},
      {"F5 lead byte", "\xF5\x80", {kReplacement, kReplacement}},
      {"FF byte",
       "x\xFF"
       "y",
       {U'x', kReplacement, U'y'}},
  };
  return table;
}

std::string encoded(const std::vector<char32_t>& chars) {
  std::string out;
  for (char32_t c : chars) base::utf8::append(out, c);
  return out;
}

TEST(Utf8, EachMaximalSubpartOfAnIllFormedSequenceIsOneReplacement) {
  for (const auto& c : cases()) {
    std::vector<char32_t> read;
    for (std::size_t i = 0; i < c.bytes.size();) read.push_back(base::utf8::next(c.bytes, i));
    EXPECT_EQ(read, c.chars) << c.what;
    EXPECT_EQ(base::utf8::count(c.bytes), c.chars.size()) << c.what;
    EXPECT_EQ(base::utf8::lossy(c.bytes), encoded(c.chars)) << c.what;
    const bool well_formed = encoded(c.chars) == c.bytes;
    EXPECT_EQ(base::utf8::is_valid(c.bytes), well_formed) << c.what;
  }
}

TEST(Utf8, ReadingBackwardsFindsTheSameCharactersOfWellFormedText) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  std::vector<char32_t> forward, backward;
  for (std::size_t i = 0; i < text.size();) forward.push_back(base::utf8::next(text, i));
  for (std::size_t i = text.size(); i > 0;)
    backward.insert(backward.begin(), base::utf8::previous(text, i));
  EXPECT_EQ(backward, forward);
}

TEST(Utf8, AppendWritesReplacementForWhatIsNoScalarValue) {
  std::string out;
  base::utf8::append(out, 0xD800);
  base::utf8::append(out, 0x110000);
  base::utf8::append(out, U'\u00E9');
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9");
}

}  // namespace

namespace {

// The one escaping of echoed input: line breaks, controls, DEL, C1, the line and paragraph
// separators and the bidi and zero-width characters are shown escaped; everything else stays.
TEST(Utf8, EscapedShowsEveryInvisibleControl) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80",
       "plain text, caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string("nul\0x", 5), "nul\\0x"},
      {"\x1b[31m\x7f", "\\u{1b}[31m\\u{7f}"},
      {"\xC2\x85\xC2\x9F", "\\u{85}\\u{9f}"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u{2028}b\\u{2029}"},
      {"\xE2\x80\xAE"
       "evil\xE2\x80\xAC\xE2\x81\xA6\xE2\x81\xA9",
       "\\u{202e}evil\\u{202c}\\u{2066}\\u{2069}"},
      {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF\xD8\x9C", "zero\\u{200b}width\\u{feff}\\u{61c}"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"back\\slash \"quote\"", "back\\slash \"quote\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::utf8::escaped(in), out) << in;
}

}  // namespace
