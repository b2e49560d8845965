/*
 * Checks how JSON and text are fitted into byte budgets: splitting text into pages, measuring the
 * compact written length, and cutting long strings with a marker. Sizes are bytes throughout, so
 * multibyte characters placed across a limit are the main edge cases. Splitting must give back the
 * exact input when its pages are joined, while truncation changes the value in place. Broken UTF-8
 * and extreme nesting must still produce an answer instead of a throw, an endless loop or an
 * exhausted stack.
 */
#include "payload/shaping.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using ulmio::payload::Json;
using ulmio::payload::json_byte_len;
using ulmio::payload::json_fits;
using ulmio::payload::mark_truncated;
using ulmio::payload::split_pages;
using ulmio::payload::truncate_strings;

using Pages = std::vector<std::string>;

// Spelled as bytes, so the budgets in the cases can be counted from these lengths whatever
// encoding the compiler assumes for the source.
const std::string kEllipsis = "\xE2\x80\xA6";   // U+2026, three bytes
const std::string kEuro = "\xE2\x82\xAC";       // U+20AC, three bytes
const std::string kE = "\xC3\xA9";              // é, two bytes
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes

// Pages carry their own newlines, so plain joining has to restore the input; a lost byte or an
// added separator shows up as a difference.
std::string concat(const Pages& pages) {
  std::string all;
  for (const auto& p : pages) all += p;
  return all;
}

// Uses the JSON writer as the judge: dumping a string that is not valid UTF-8 throws, which
// happens when a character was cut in two.
bool valid_utf8(const std::string& s) {
  try {
    (void)Json(s).dump();
    return true;
  } catch (...) {
    return false;
  }
}

struct SplitCase {
  const char* name;
  std::string text;
  std::size_t max;
  Pages expected;
};

TEST(SplitPages, PacksWholeLinesAndCutsOverlongOnes) {
  // In the overlong case "abc\n" fills a page of its own because the 25-byte line after it cannot
  // join it. The 24 letters give two pieces of 10 and a rest of 4; that rest with its newline
  // takes 5 bytes, so "yz\n" still fits and the page ends at 8.
  const std::vector<SplitCase> cases = {
      {"empty text gives one empty page", "", 10, {""}},
      {"short text is one page", "ab\ncd\n", 100, {"ab\ncd\n"}},
      {"fits exactly", "ab\ncd", 10, {"ab\ncd"}},
      {"two lines over a tiny page", "ab\ncd", 4, {"ab\n", "cd"}},
      {"line of exactly the budget on an empty page", "abcd\nx", 5, {"abcd\n", "x"}},
      {"no empty last line after a final newline", "a\n", 2, {"a\n"}},
      {"carriage return is an ordinary byte", "a\r\nb\r\n", 3, {"a\r\n", "b\r\n"}},
      {"overlong line: pieces of the budget, rest starts the next page",
       "abc\n" + std::string(24, 'x') + "\nyz\n",
       10,
       {"abc\n", std::string(10, 'x'), std::string(10, 'x'), "xxxx\nyz\n"}},
      {"next line does not fit after the rest of an overlong line",
       std::string(12, 'x') + "\n" + std::string(8, 'y') + "\n",
       10,
       {std::string(10, 'x'), "xx\n", std::string(8, 'y') + "\n"}},
      {"three-byte character straddling the cut goes whole into the next piece",
       "abcdefghi" + kEuro + "z",
       10,
       {"abcdefghi", kEuro + "z"}},
      {"four-byte characters exactly filling pages",
       kEmoji + kEmoji + kEmoji,
       8,
       {kEmoji + kEmoji, kEmoji}},
      {"two-byte characters with an odd budget", kE + kE + kE, 5, {kE + kE, kE}},
      {"multibyte at the end of a line that still fits",
       "a" + kEuro + "\n" + kEuro,
       5,
       {"a" + kEuro + "\n", kEuro}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = split_pages(c.text, c.max);
    EXPECT_EQ(pages, c.expected);
    EXPECT_EQ(concat(pages), c.text);
  }
}

TEST(SplitPages, EveryCutOfMultibyteTextKeepsCharactersWhole) {
  // A line of mixed one- to four-byte characters, cut with every budget from 4 to its length.
  std::string line;
  // One round is 1 + 2 + 3 + 4 = 10 bytes, so the line has 100 and the text 201. As the budget
  // grows, cuts fall at different offsets inside the characters.
  for (int i = 0; i < 10; ++i) line += "a" + kE + kEuro + kEmoji;
  const std::string text = line + "\n" + line;
  // Starts at 4, the widest character, because below that a page may have to exceed its budget.
  // The last budget is one more than the text, which covers the single-page result.
  for (std::size_t max = 4; max <= text.size() + 1; ++max) {
    SCOPED_TRACE(max);
    auto pages = split_pages(text, max);
    EXPECT_EQ(concat(pages), text);
    for (const auto& p : pages) {
      EXPECT_FALSE(p.empty());
      EXPECT_LE(p.size(), max);
      EXPECT_TRUE(valid_utf8(p)) << p;
    }
  }
}

TEST(SplitPages, TinyBudgetsAndBrokenUtf8StillFinish) {
  // Below the width of a character each page holds one whole character; nothing loops.
  const std::string text = "a" + kEuro + kEmoji + "\n";
  for (std::size_t max : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(max);
    auto pages = split_pages(text, max);
    EXPECT_EQ(concat(pages), text);
    for (const auto& p : pages) EXPECT_TRUE(valid_utf8(p) || p == "\n");
  }
  // With a budget of zero progress wins over the limit: a page takes one whole character, so the
  // three-byte and four-byte ones exceed it.
  EXPECT_EQ(split_pages(text, 0), (Pages{"a", kEuro, kEmoji, "\n"}));

  // Stray continuation bytes have no boundary to fall back to; they are cut in small pieces.
  const std::string broken(40, '\x80');
  auto pages = split_pages(broken, 10);
  EXPECT_EQ(concat(pages), broken);
  for (const auto& p : pages) EXPECT_LE(p.size(), 10u);
  // Neither 0xFF nor 0xFE can occur in UTF-8, and 0xC3 at the end lacks its second byte. How the
  // pieces fall is left open; the bytes must all come back in order.
  EXPECT_EQ(concat(split_pages("\xFF\xFE\n\xC3", 1)), "\xFF\xFE\n\xC3");
}

TEST(JsonByteLen, MeasuresCompactSortedText) {
  // Lengths are those of compact text: the two-byte letter is written as it is and gains two
  // quotes, giving 4, while a control character grows to a six-byte escape. Spaces in the parsed
  // source do not count.
  const std::vector<std::pair<Json, std::size_t>> cases = {
      {Json::parse(R"({"a":1})"), 7},
      {Json(kE), 4},
      {Json::parse(R"({"b": [1, 2], "a": "x"})"), std::string(R"({"a":"x","b":[1,2]})").size()},
      {Json("quote\" slash/ back\\ nl\n tab\t ctl\x01"),
       std::string(R"("quote\" slash/ back\\ nl\n tab\t ctl\u0001")").size()},
      {Json(nullptr), 4},
      {Json(true), 4},
      {Json(1.5), 3},
      {Json::object(), 2},
  };
  for (const auto& [value, len] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(json_byte_len(value), len);
    // Compares with the real writer as well, so a wrong number in the table cannot hide a wrong
    // measure.
    EXPECT_EQ(json_byte_len(value), value.dump().size());
  }
}

TEST(JsonByteLen, InvalidUtf8IsTooLargeNotAThrow) {
  Json value = {{"ok", "x"}, {"bad", std::string("a\xC3")}};
  // The largest size stands for a value that cannot be written, so it exceeds any ordinary budget.
  // That is why json_fits refuses 1000 bytes although the value is tiny.
  EXPECT_EQ(json_byte_len(value), std::numeric_limits<std::size_t>::max());
  EXPECT_FALSE(json_fits(value, 1000));
}

TEST(JsonFits, AgreesWithTheFullMeasureAtTheEdge) {
  Json value = {{"data", {{"snapshot", std::string(500, 'x') + kEuro}}}, {"success", true}};
  // The edge is taken from the full measure, so the two functions are held to each other: exactly
  // this many bytes fit and one fewer does not.
  const std::size_t len = json_byte_len(value);
  EXPECT_TRUE(json_fits(value, len));
  EXPECT_FALSE(json_fits(value, len - 1));
  EXPECT_FALSE(json_fits(value, 0));
  EXPECT_TRUE(json_fits(Json::object(), 2));
}

TEST(MarkTruncated, OnlyObjectsAreMarked) {
  Json array = Json::array({1, 2});
  mark_truncated(array);
  EXPECT_EQ(array, Json::array({1, 2}));
  Json text = "x";
  mark_truncated(text);
  EXPECT_EQ(text, Json("x"));
  // An existing false flag is overwritten and the other members are kept. An array or a string has
  // no place for the flag and stays as it was.
  Json object = {{"truncated", false}, {"a", 1}};
  mark_truncated(object);
  EXPECT_EQ(object, Json({{"truncated", true}, {"a", 1}}));
  Json empty = Json::object();
  mark_truncated(empty);
  EXPECT_EQ(empty, Json({{"truncated", true}}));
}

TEST(TruncateStrings, CutsAtCharacterBoundariesAndKeepsKeys) {
  const std::string marker = kEllipsis + "[truncated]";
  // The marker takes 3 bytes for the ellipsis and 11 for the bracketed word. The bound of max + 14
  // below rests on this sum.
  ASSERT_EQ(marker.size(), 14u);
  struct Case {
    const char* name;
    std::string in;
    std::size_t max;
    std::string out;
  };
  // A cut inside a character moves back to its start: with three two-byte letters and a limit of 5
  // the third is dropped, leaving 4 bytes. With a four-byte character first and a limit of 3 the
  // cut moves back to zero and the marker stands alone.
  const std::vector<Case> cases = {
      {"longer by one", "abcdef", 5, "abcde" + marker},
      {"exactly the limit", "abcde", 5, "abcde"},
      {"two-byte letters, cut inside the third", kE + kE + kE, 5, kE + kE + marker},
      {"cut inside a four-byte character", "ab" + kEmoji, 4, "ab" + marker},
      {"cut reaching zero leaves the marker alone", kEmoji + "x", 3, marker},
      {"limit zero", "a", 0, marker},
      {"empty string", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = c.in;
    truncate_strings(value, c.max);
    EXPECT_EQ(value.get<std::string>(), c.out);
    // The marker is added on top of the limit, so callers have to allow for its 14 bytes.
    EXPECT_LE(value.get<std::string>().size(), c.max + 14);
  }

  // The key is far longer than the limit of 5 and has to stay whole, since a shortened key would
  // change the object's shape. Numbers, booleans and null are left alone too.
  const std::string long_key(40, 'k');
  Json nested = {{long_key, {{"n", 123456789}, {"s", "abcdefgh"}, {"b", true}, {"z", nullptr}}},
                 {"list", {"abcdefgh", 3.25, Json::array({"abcdefgh"})}}};
  truncate_strings(nested, 5);
  EXPECT_EQ(
      nested,
      Json({{long_key, {{"n", 123456789}, {"s", "abcde" + marker}, {"b", true}, {"z", nullptr}}},
            {"list", {"abcde" + marker, 3.25, Json::array({"abcde" + marker})}}}));
}

TEST(TruncateStrings, BrokenUtf8IsCutWithoutThrowing) {
  Json value = std::string(20, '\x80');
  truncate_strings(value, 5);
  // No boundary before the cut: nothing of the bytes is kept.
  EXPECT_EQ(value.get<std::string>(), kEllipsis + "[truncated]");
}

}  // namespace

namespace {

// Arrays nested 100,000 deep (200 KB of JSON, as a page can hand over) with a long string at
// the bottom: every function answers, none runs out of stack.
TEST(DeepJson, IsShapedWithoutRecursion) {
  const std::size_t depth = 100000;
  std::string text(depth, '[');
  text += "\"" + std::string(100, 'x') + "\"";
  text += std::string(depth, ']');
  Json deep = Json::parse(text);

  EXPECT_FALSE(ulmio::payload::json_depth_within(deep, ulmio::payload::kMaxJsonDepth));
  EXPECT_EQ(json_byte_len(deep), std::numeric_limits<std::size_t>::max());
  // The text is about 200 KB and would fit the budget of 1,048,576 bytes; it is refused for its
  // depth, which makes the measure report the largest size.
  EXPECT_FALSE(json_fits(deep, 1 << 20));
  // Truncation does not stop at the depth limit that the measure applies: the string below all
  // 100,000 arrays is still cut.
  truncate_strings(deep, 10);
  const Json* bottom = &deep;
  while (bottom->is_array()) bottom = &(*bottom)[0];
  EXPECT_EQ(bottom->get<std::string>(), std::string(10, 'x') + kEllipsis + "[truncated]");

  // Up to the limit the measure is the written length, as for any other value.
  Json shallow = Json::parse(std::string(ulmio::payload::kMaxJsonDepth, '[') +
                             std::string(ulmio::payload::kMaxJsonDepth, ']'));
  // Each level adds an opening and a closing bracket and the innermost array is empty, so the
  // length is twice the depth.
  EXPECT_EQ(json_byte_len(shallow), 2 * ulmio::payload::kMaxJsonDepth);
}

}  // namespace
