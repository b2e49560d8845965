// The snapshot difference: element keys, added and removed lines, the cap.
#include <gtest/gtest.h>

#include <cmath>

#include "computer/diff.h"

namespace {

using namespace ulmio::computer;

// A key joins role, text, x and y with `|`; width and height take no part. A text that is absent
// and an empty one give the same empty field.
TEST(Diff, ElementKeys) {
  // Halves round to the even neighbour: 12.5 gives 12, while 13.5 below gives 14. A missing
  // coordinate is written as -1.
  EXPECT_EQ(element_key({"AXButton (close button)", "Close", 12.5, std::nullopt}),
            "AXButton (close button)|Close|12|-1");
  // Rounding keeps the sign of zero, so -0.3 becomes -0 and its key differs from that of a plain
  // 0.
  EXPECT_EQ(element_key({"r", std::nullopt, -0.3, 13.5}), "r||-0|14");
  EXPECT_EQ(element_key({"r", "", 2.5, 3.5, 10.0, 10.0}), "r||2|4");
  EXPECT_EQ(element_key({"a|b\\", "c", 1.0, 2.0}), "a\\|b\\\\|c|1|2");
  EXPECT_EQ(element_key({"r", "t", std::nan(""), INFINITY}), "r|t|-1|-1");
}

// Text and y both follow the index, so no two elements of one list share a key.
std::vector<Element> numbered(std::string prefix, int n) {
  std::vector<Element> out;
  for (int i = 0; i < n; ++i) out.push_back({"AXText", prefix + std::to_string(i), 1.0, double(i)});
  return out;
}

TEST(Diff, Table) {
  struct Case {
    const char* name;
    std::vector<Element> before, after;
    std::string diff;
    std::size_t changed;
  };
  const std::string none = "(no changes \xE2\x80\x94 UI state is identical to the last snapshot)";
  // Added lines come first and carry no ref; removed lines follow with the ref of their place in
  // the old list. A rename changes the key, so it counts 2. Moving x from 100.2 to 100.4 leaves
  // 100 in the key, hence no change.
  const std::vector<Case> cases = {
      {"unchanged", numbered("t", 3), numbered("t", 3), none, 0},
      {"renamed",
       {{"AXButton", "Save", 10.0, 10.0}},
       {{"AXButton", "Saved", 10.0, 10.0}},
       "+ button \"Saved\"\n- button \"Save\" [ref=c0]",
       2},
      {"moved within rounding or resized",
       {{"AXButton", "A", 100.2, 5.0, 10.0, 10.0}},
       {{"AXButton", "A", 100.4, 5.0, 99.0, 1.0}},
       none,
       0},
      {"all gone",
       numbered("t", 5),
       {},
       "- text \"t0\" [ref=c0]\n- text \"t1\" [ref=c1]\n- text \"t2\" "
       "[ref=c2]\n- text \"t3\" [ref=c3]\n- text \"t4\" [ref=c4]",
       5},
      // A separator inside a field cannot make two elements one key.
      {"role and text trade a separator",
       {{"a|b", "c", 1.0, 1.0}},
       {{"a", "b|c", 1.0, 1.0}},
       "+ a \"b|c\"\n- a|b \"c\" [ref=c0]",
       2},
      {"a backslash cannot stand in for the separator either",
       {{"a\\", "|c", 1.0, 1.0}},
       {{"a\\|", "c", 1.0, 1.0}},
       "+ a\\| \"c\"\n- a\\ \"|c\" [ref=c0]",
       2},
      // Not finite reads as absent on both sides: the same element, unchanged.
      {"unchanged with a coordinate that is not a number",
       {{"AXButton", "A", std::nan(""), 5.0}, {"AXButton", "B", -INFINITY, 7.0}},
       {{"AXButton", "A", -std::nan(""), 5.0}, {"AXButton", "B", -INFINITY, 7.0}},
       none,
       0},
      {"duplicates count by membership",
       {{"A", "x", 1.0, 1.0}, {"A", "x", 1.0, 1.0}},
       {{"A", "x", 1.0, 1.0}, {"B", "y"}, {"B", "y"}},
       "+ b \"y\"\n+ b \"y\"",
       2},
  };
  for (const auto& c : cases) {
    // The old list also serves as the cached snapshot, so each [ref=cN] in a removed line is an
    // index into `before`.
    auto v = diff_value(c.before, c.after, &c.before);
    EXPECT_EQ(v["diff"], c.diff) << c.name;
    EXPECT_EQ(v["changed"], c.changed) << c.name;
    EXPECT_FALSE(v.contains("diff_truncated")) << c.name;
    EXPECT_EQ(v["success"], true);
    EXPECT_EQ(v["note"],
              "refs unchanged; `+` lines have no refs \xE2\x80\x94 "
              "take a fresh snapshot to act on new elements");
  }
}

TEST(Diff, CapsAtEightyLines) {
  auto before = numbered("old", 30);
  auto after = numbered("new", 70);
  auto v = diff_value(before, after, &before);
  // The count covers all 30 removed and 70 added elements, not just the lines that fit.
  EXPECT_EQ(v["changed"], 100);
  EXPECT_EQ(v["diff_truncated"], true);
  const auto diff = v["diff"].get<std::string>();
  // Eighty lines joined without a final line break hold 79 breaks.
  EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 79);
  EXPECT_NE(diff.find("+ text \"new69\""), std::string::npos);
  EXPECT_NE(diff.find("- text \"old9\" [ref=c9]"), std::string::npos);
  // The 70 added lines leave room for ten removed ones, old0 to old9; old10 is the first to be
  // dropped.
  EXPECT_EQ(diff.find("old10"), std::string::npos);
}

TEST(Diff, RemovedLinesComeFromTheSnapshotCachedNow) {
  auto before = numbered("a", 2);
  auto newer = numbered("b", 1);
  // `before` holds a0 and a1, yet the removed line names b0: its text and ref come from the third
  // argument.
  auto v = diff_value(before, {}, &newer);
  EXPECT_EQ(v["diff"], "- text \"b0\" [ref=c0]");
  // With no cached snapshot there is nothing to take removed lines from, so even two vanished
  // elements count 0.
  EXPECT_EQ(diff_value(before, {}, nullptr)["changed"], 0);
}

}  // namespace
