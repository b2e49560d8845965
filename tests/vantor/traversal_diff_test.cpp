/*
 * Checks how two listings of interface elements are compared, and the text comparison and JSON
 * form that go with it. The plain diff treats the lists as sets and reports only added and removed
 * elements. The detailed diff first pairs elements by role and by position or text, then lists
 * what changed inside each pair. Text changes rest on a shortest edit script over whole
 * characters, which is also checked alone against a simple table method on random input. The last
 * test writes results to JSON and reads them back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include <cstring>

#include "ax/fake.h"
#include "package_json.h"
#include "traversal_diff.h"

using namespace ulmio;
using namespace ulmio::axolin;

namespace {

// Builds an element with a position. The size defaults to 10 by 10, so cases that leave it out
// differ only in role, text or place.
ElementData at(std::string role, std::optional<std::string> text, std::optional<double> x,
               std::optional<double> y, std::optional<double> w = 10,
               std::optional<double> h = 10) {
  return {std::move(role), std::move(text), x, y, w, h};
}
// Builds an element without position or size, which the detailed diff can pair only by text.
ElementData loose(std::string role, std::optional<std::string> text) {
  return {std::move(role), std::move(text), {}, {}, {}, {}};
}

}  // namespace

TEST(SetDiff, ReportsAddedAndRemovedSortedByPositionAndNeverModified) {
  ax::fake::StringLog log;
  auto ok = at("AXButton", "OK", 10, 10);
  auto cancel = at("AXButton", "Cancel", 50, 10);
  auto moved = cancel;
  moved.x = 51;
  struct Case {
    const char* name;
    // The lists in added and removed are compared in order, so they also fix the sorting: by y,
    // then x, with elements lacking y at the end. In the case "no y sorts last", both links have y
    // 90, so C at x 1 comes before B at x 5.
    std::vector<ElementData> before, after, added, removed;
  } cases[] = {
      {"equal lists", {ok, cancel}, {cancel, ok}, {}, {}},
      {"one x changed", {ok, cancel}, {ok, moved}, {moved}, {cancel}},
      {"twice before, once after", {ok, ok, cancel}, {cancel, ok}, {}, {}},
      {"no y sorts last",
       {},
       {loose("AXButton", "A"), at("AXLink", "B", 5, 90), at("AXLink", "C", 1, 90)},
       {at("AXLink", "C", 1, 90), at("AXLink", "B", 5, 90), loose("AXButton", "A")},
       {}},
      // "é" precomposed and as e + combining acute are one text.
      {"canonical equivalence",
       {at("AXButton", "caf\u00e9", 1, 1)},
       {at("AXButton", "cafe\u0301", 1, 1)},
       {},
       {}},
  };
  for (const auto& c : cases) {
    auto d = calculate_diff(log, c.before, c.after);
    EXPECT_EQ(d.added, c.added) << c.name;
    EXPECT_EQ(d.removed, c.removed) << c.name;
    // A moved element shows up as one removal and one addition here, as in "one x changed";
    // pairing is left to the detailed diff.
    EXPECT_TRUE(d.modified.empty()) << c.name;
  }
  ax::fake::StringLog one;
  calculate_diff(one, {ok, cancel}, {ok, moved});
  EXPECT_EQ(one.text(),
            "debug: calculating diff between 2 (before) and 2 (after) elements.\n"
            "debug: diff calculation - found 1 added elements.\n"
            "debug: diff calculation - found 1 removed elements.\n");
}

TEST(DetailedDiff, MatchesByRoleWithinFivePoints) {
  auto b = at("AXButton", "OK", 100, 100);
  // 3 in x and 4 in y: exactly 5 points away.
  auto near = at("AXButton", "OK", 103, 104);
  // The distance is now the root of 9 + 16.0801, about 5.008, just over the limit, so the pair
  // falls apart into a removal and an addition.
  auto far = at("AXButton", "OK", 103, 104.01);
  auto d = calculate_detailed_diff({b}, {near});
  ASSERT_EQ(d.modified.size(), 1u);
  EXPECT_TRUE(d.added.empty() && d.removed.empty());
  ASSERT_EQ(d.modified[0].changes.size(), 2u);
  // The two empty fields are the added and removed text, which apply only to text changes. Numbers
  // are given as old and new values with one decimal.
  EXPECT_EQ(d.modified[0].changes[0], (AttributeChangeDetail{"x", {}, {}, "100.0", "103.0"}));
  EXPECT_EQ(d.modified[0].changes[1], (AttributeChangeDetail{"y", {}, {}, "100.0", "104.0"}));

  d = calculate_detailed_diff({b}, {far});
  EXPECT_EQ(d.removed, std::vector{b});
  EXPECT_EQ(d.added, std::vector{far});
  EXPECT_TRUE(d.modified.empty());

  // Another role never matches; an unchanged partner is in no list.
  d = calculate_detailed_diff({b}, {at("AXLink", "OK", 100, 100), b});
  EXPECT_EQ(d.added, std::vector{at("AXLink", "OK", 100, 100)});
  EXPECT_TRUE(d.removed.empty() && d.modified.empty());

  // Equal distance: the earlier candidate is the partner, the other is added.
  auto left = at("AXButton", "L", 97, 100), right = at("AXButton", "R", 103, 100);
  // Both candidates are 3 points away, so only their order in the list decides.
  d = calculate_detailed_diff({b}, {left, right});
  ASSERT_EQ(d.modified.size(), 1u);
  EXPECT_EQ(d.modified[0].after, left);
  EXPECT_EQ(d.added, std::vector{right});

  // The nearest wins over an earlier, farther one.
  d = calculate_detailed_diff({b}, {right, at("AXButton", "N", 101, 100)});
  // N is 1 point away and the earlier candidate 3, so distance comes before list order.
  ASSERT_EQ(d.modified.size(), 1u);
  EXPECT_EQ(d.modified[0].after.text, "N");
}

TEST(DetailedDiff, ElementsWithoutPositionMatchByEqualText) {
  auto plain = loose("AXMenuItem", "Open");
  // The first candidate has the same text but also a position, and the second differs by a
  // combining accent, so only the third can be the partner. It is unchanged and appears in no
  // list.
  auto d = calculate_detailed_diff(
      {plain}, {at("AXMenuItem", "Open", 1, 1), loose("AXMenuItem", "Open\u0301"),
                loose("AXMenuItem", "Open")});
  EXPECT_TRUE(d.modified.empty());
  EXPECT_TRUE(d.removed.empty());
  EXPECT_EQ(d.added.size(), 2u);  // the positioned one and the one with other text

  // Without text on either side nothing matches.
  d = calculate_detailed_diff({loose("AXMenuItem", {})}, {loose("AXMenuItem", {})});
  // Two absent texts do not count as equal, so the element is reported as both removed and added
  // although nothing tells the two apart.
  EXPECT_EQ(d.removed.size(), 1u);
  EXPECT_EQ(d.added.size(), 1u);
  // A positioned element never matches an unpositioned one.
  d = calculate_detailed_diff({at("AXMenuItem", "Open", 1, 1)}, {plain});
  EXPECT_EQ(d.removed.size(), 1u);
}

TEST(DetailedDiff, NumberChangesBelowOneHundredthAreNone) {
  auto b = at("AXButton", "OK", 1, 1, 100.0, 20);
  auto same = b, changed = b, gone = b;
  // A difference of 0.004 is under the 0.01 tolerance, while 0.02 below is over it.
  same.width = 100.004;
  changed.width = 100.02;
  gone.height.reset();
  EXPECT_TRUE(calculate_detailed_diff({b}, {same}).modified.empty());
  auto d = calculate_detailed_diff({b}, {changed});
  ASSERT_EQ(d.modified.size(), 1u);
  // Old and new both read "100.0", because the comparison uses the real numbers and the rounding
  // to one decimal happens only in the report.
  EXPECT_EQ(d.modified[0].changes,
            (std::vector{AttributeChangeDetail{"width", {}, {}, "100.0", "100.0"}}));
  d = calculate_detailed_diff({b}, {gone});
  ASSERT_EQ(d.modified.size(), 1u);
  // A value that disappeared is a change with an old value and an empty new one.
  EXPECT_EQ(d.modified[0].changes,
            (std::vector{AttributeChangeDetail{"height", {}, {}, "20.0", {}}}));
}

// NaN never equals itself: an element read twice with a coordinate that is not finite is the
// same element, as vantor's output (which leaves such a coordinate out) shows it.
TEST(Diff, CoordinatesThatAreNotFiniteReadAsAbsentOnBothSides) {
  ax::fake::StringLog log;
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  const auto inf = std::numeric_limits<double>::infinity();
  // One element lacks a usable x and the other a usable y, so both coordinates are covered. The
  // lists are built separately but hold the same values, and the expected result is no difference.
  const std::vector<ElementData> before = {at("AXButton", "OK", nan, 5), at("AXText", "t", 1, inf)};
  const std::vector<ElementData> after = {at("AXButton", "OK", nan, 5), at("AXText", "t", 1, inf)};
  const auto plain = calculate_diff(log, before, after);
  EXPECT_TRUE(plain.added.empty() && plain.removed.empty());
  // Matched by position, its size unreadable both times: no change either.
  const std::vector<ElementData> sized = {at("AXText", "t", 1, 2, nan, -inf)};
  // The list serves as both sides: a NaN width and an infinite height must not turn into changes
  // when compared with themselves.
  const auto detailed = calculate_detailed_diff(sized, sized);
  EXPECT_TRUE(detailed.added.empty() && detailed.removed.empty() && detailed.modified.empty());
}

TEST(TextChange, ListsGainedCharactersForwardsAndLostOnesLastFirst) {
  // Absent and empty differ here: an empty optional in added or removed means that nothing was
  // gained or lost. From "hello" to "help", h, e and l are kept, p is gained, and l and o are
  // lost, which reads "ol" from the end.
  struct Case {
    std::optional<std::string> before, after, added, removed;
  } cases[] = {
      {"hello", "help", "p", "ol"},
      {"abc", "", {}, "cba"},
      {{}, "abc", "abc", {}},
      {{}, "", {}, {}},  // absent to empty: a change with neither text
      // A letter with a combining mark is one character, gained or lost whole.
      {"cafe", "cafe\u0301", "e\u0301", "e"},
      {"cafe\u0301!", "cafe\u0301", {}, "!"},
      // Emoji: a family (ZWJ sequence) and a flag are single characters.
      {"hi \U0001F468\u200D\U0001F469\u200D\U0001F467", "hi \U0001F1E9\U0001F1EA",
       "\U0001F1E9\U0001F1EA", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"\U0001F44D\U0001F3FD ok", "\U0001F44D ok", "\U0001F44D", "\U0001F44D\U0001F3FD"},
      // Canonically equivalent characters are kept.
      {"caf\u00e9s", "cafe\u0301", {}, "s"},
  };
  for (const auto& c : cases) {
    auto change = AttributeChangeDetail::from_texts(c.before, c.after);
    EXPECT_EQ(change.attribute_name, "text");
    EXPECT_EQ(change.added_text, c.added)
        << c.before.value_or("<none>") << " -> " << c.after.value_or("<none>");
    EXPECT_EQ(change.removed_text, c.removed)
        << c.before.value_or("<none>") << " -> " << c.after.value_or("<none>");
    // Text changes fill only the added and removed fields; the old and new values belong to
    // numbers.
    EXPECT_FALSE(change.old_value || change.new_value);
  }
  auto d = calculate_detailed_diff({at("AXTextField", {}, 5, 5)}, {at("AXTextField", "", 5, 5)});
  ASSERT_EQ(d.modified.size(), 1u);
  // Going from no text to empty text is still reported, as a change in which all four values are
  // empty.
  EXPECT_EQ(d.modified[0].changes, (std::vector{AttributeChangeDetail{"text", {}, {}, {}, {}}}));
}

TEST(EditScript, IsShortest) {
  // Splits plain ASCII into one string per character, the form the edit script takes.
  auto chars = [](std::string s) {
    std::vector<std::string> v;
    for (char c : s) v.push_back(std::string(1, c));
    return v;
  };
  struct Case {
    const char* from;
    const char* to;
    // Counts insertions and removals only, so replacing a character costs 2. "kitten" to "sitting"
    // replaces two and adds one: 2 + 2 + 1 = 5.
    std::size_t edits;
  } cases[] = {{"ABCABBA", "CBABAC", 5},
               {"", "", 0},
               {"abc", "abc", 0},
               {"kitten", "sitting", 5},
               {"ab", "ba", 2}};
  for (const auto& c : cases) {
    auto steps = shortest_edit_script(chars(c.from), chars(c.to));
    std::size_t edits = 0, from_seen = 0, to_seen = 0;
    for (const auto& s : steps) {
      edits += s.kind != EditStep::Kind::keep;
      // Every step except an insertion uses up one character of the old text, and every step
      // except a removal yields one of the new. The totals must therefore equal the two lengths.
      from_seen += s.kind != EditStep::Kind::insert;
      to_seen += s.kind != EditStep::Kind::remove;
    }
    EXPECT_EQ(edits, c.edits) << c.from << " -> " << c.to;
    EXPECT_EQ(from_seen, std::strlen(c.from));
    EXPECT_EQ(to_seen, std::strlen(c.to));
  }
}

// Applies a script: the kept and inserted characters in order give `to`, and every character of
// `from` is kept or removed once, in order.
bool script_turns(const std::vector<EditStep>& steps, const std::vector<std::string>& from,
                  const std::vector<std::string>& to) {
  std::size_t next_from = 0, next_to = 0;
  for (const auto& s : steps) {
    // The index of an insertion points into the new text; for the other two kinds it points into
    // the old one.
    if (s.kind == EditStep::Kind::insert) {
      if (s.index != next_to || s.index >= to.size()) return false;
      ++next_to;
      continue;
    }
    if (s.index != next_from || s.index >= from.size()) return false;
    ++next_from;
    if (s.kind == EditStep::Kind::keep) {
      // A kept character must match the next one expected in the new text, so it moves both
      // positions forward.
      if (next_to >= to.size() || from[s.index] != to[next_to]) return false;
      ++next_to;
    }
  }
  // Both texts must be used up; otherwise a script that stops early would pass.
  return next_from == from.size() && next_to == to.size();
}

// Draws from the first few letters starting at a. Fewer letters make more chance matches, and so
// more competing scripts to choose from. The generator is passed by reference, so successive calls
// give different texts.
std::vector<std::string> random_chars(std::mt19937& random, std::size_t n, int letters) {
  std::uniform_int_distribution<int> pick(0, letters - 1);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(1, char('a' + pick(random))));
  return out;
}

// The shortest length by the textbook table: n + m - 2 * (longest common subsequence).
std::size_t shortest_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The extra first row and column stand for empty prefixes and stay 0, which lets the loops look
  // back by one without a bounds check.
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      lcs[i][j] =
          a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
  // Characters outside the common subsequence must be removed from one side or inserted from the
  // other. For "ab" and "ba" the common length is 1, so 2 + 2 - 2 = 2.
  return a.size() + b.size() - 2 * lcs[a.size()][b.size()];
}

TEST(EditScript, IsShortestAndTurnsOneTextIntoTheOtherOnRandomTexts) {
  // The fixed seed repeats the same generator sequence on each run, so the round number in a
  // failure message is enough to find the case again.
  std::mt19937 random(25);
  for (int round = 0; round < 400; ++round) {
    const int letters = 2 + round % 5;
    // Lengths run from 0 to 22 here and from 0 to 18 below, on different cycles, so empty texts
    // meet longer ones: round 0 has both empty, round 23 only the first and round 19 only the
    // second.
    const auto a = random_chars(random, std::size_t(round % 23), letters);
    const auto b = random_chars(random, std::size_t((round * 7) % 19), letters);
    const auto steps = shortest_edit_script(a, b);
    ASSERT_TRUE(script_turns(steps, a, b)) << round;
    std::size_t edits = 0;
    for (const auto& s : steps) edits += s.kind != EditStep::Kind::keep;
    ASSERT_EQ(edits, shortest_length(a, b)) << round;
  }
}

// Two unrelated texts of 8,000 characters (the size that took seconds and gigabytes when the
// search kept its whole history); the time and memory bound is measured by
// scripts/bench/text_diff.
TEST(EditScript, LongUnrelatedTextsGiveAWorkingScript) {
  std::mt19937 random(8000);
  const auto a = random_chars(random, 8000, 27);
  const auto b = random_chars(random, 8000, 27);
  // Checks only that the script is valid, not that it is shortest, since the table method would
  // need about 64 million cells at this size.
  EXPECT_TRUE(script_turns(shortest_edit_script(a, b), a, b));
}

TEST(PackageJson, WritesKeysInOrderLeavesAbsentOutAndReadsBack) {
  // One entry of each kind: a full element, one with nothing but a role, and a pair with a text
  // change. Together they show both present and absent keys.
  TraversalDiff d;
  d.added.push_back(at("AXButton", "OK", 1, 2));
  d.removed.push_back(loose("AXMenuItem", {}));
  d.modified.push_back({at("AXTextField", "a", 0, 0),
                        at("AXTextField", "ab", 0, 0),
                        {AttributeChangeDetail::from_texts("a", "ab")}});
  EXPECT_EQ(
      to_json(d).dump(),
      R"({"added":[{"role":"AXButton","text":"OK","x":1.0,"y":2.0,"width":10.0,"height":10.0}],)"
      R"("removed":[{"role":"AXMenuItem"}],"modified":[{"before":{"role":"AXTextField","text":"a","x":0.0,)"
      R"("y":0.0,"width":10.0,"height":10.0},"after":{"role":"AXTextField","text":"ab","x":0.0,"y":0.0,)"
      R"("width":10.0,"height":10.0},"changes":[{"attributeName":"text","addedText":"b"}]}]})");
  auto back = traversal_diff_from_json(to_json(d));
  ASSERT_TRUE(back);
  // Comparing with the original shows that absent fields come back as absent, not as empty or
  // zero.
  EXPECT_EQ(*back, d);

  ActionResult r;
  r.traversal_pid = 7;
  r.primary_action_error = "boom";
  EXPECT_EQ(to_json(r).dump(), R"({"traversalPid":7,"primaryActionError":"boom"})");
  // All fields of the result are optional, so an empty one is a bare object without null entries.
  EXPECT_EQ(to_json(ActionResult{}).dump(), "{}");
  auto read = action_result_from_json(Json::parse(R"({"traversalAfterError":"PID unavailable"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->traversal_after_error, "PID unavailable");
  EXPECT_FALSE(read->traversal_pid);
  // The "modified" key is missing, and reading fails even though the other two lists are there; a
  // diff needs all three.
  EXPECT_FALSE(traversal_diff_from_json(Json::parse(R"({"added":[],"removed":[]})")));
  // The role is the one required part of an element here, since the removed entry above was read
  // back with nothing else.
  EXPECT_FALSE(element_data_from_json(Json::parse(R"({"text":"no role"})")));
}
