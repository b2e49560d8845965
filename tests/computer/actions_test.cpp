// Element references, argument checks and the command lines of the action
// commands.
#include <gtest/gtest.h>

#include "computer/actions.h"

namespace {

using namespace ulmio::computer;

// Whitespace around the text is trimmed, Unicode spaces included, then leading @ signs, then
// leading c's, and one plus sign may precede the digits. A bracketed [ref=cN] may stand inside a
// longer line, and the last one wins. Order matters: "@@cc5" is 5 but "c@5" is nothing. The
// largest 64-bit value is read, and one more gives nullopt instead of wrapping round.
TEST(References, ParseTable) {
  // The no-break space is a literal of its own because a hex escape takes every hex digit that
  // follows: joined up, "\xA0c5" would be a single escape.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"c5", 5},
      {"@c5", 5},
      {"5", 5},
      {"+5", 5},
      {"@@cc5", 5},
      {"@c+5", 5},
      {"  c5 \n", 5},
      {"\xC2\xA0"
       "c5\xE2\x80\x83",
       5},
      {"- button \"OK\" [ref=c12]", 12},
      {"[ref=c1] then [ref=c3]", 3},
      {"[ref=c+7]", 7},
      {"c18446744073709551615", 18446744073709551615ULL},
      {"C5", std::nullopt},
      {"c-5", std::nullopt},
      {"-5", std::nullopt},
      {"@ c5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"[ref=c5", std::nullopt},
      {"[ref=c]", std::nullopt},
      {"c@5", std::nullopt},
      {"", std::nullopt},
      {"@c", std::nullopt},
      {"c5x", std::nullopt},
      {"c18446744073709551616", std::nullopt},
      {"[ref=c 5]", std::nullopt},
      {"++5", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_ref(text), expected) << text;
}

// Quotes, backslashes and control characters are escaped, and so are characters that would not
// show, such as a no-break space or a zero-width space. Visible letters of other scripts and the
// apostrophe stay as they are.
TEST(References, QuotedDebugForm) {
  EXPECT_EQ(quoted_debug(""), "\"\"");
  EXPECT_EQ(quoted_debug("a\"b\\c\td\re\nf"), R"("a\"b\\c\td\re\nf")");
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "x".
  EXPECT_EQ(quoted_debug(std::string("x\0y", 3)), R"("x\0y")");
  EXPECT_EQ(quoted_debug("\x01\xC2\xA0\xCC\x81"
                         "caf\xC3\xA9 \xE2\x80\x8B"),
            "\"\\u{1}\\u{a0}\\u{301}caf\xC3\xA9 \\u{200b}\"");
  EXPECT_EQ(quoted_debug("\xE6\x97\xA5\xE6\x9C\xAC it's"), "\"\xE6\x97\xA5\xE6\x9C\xAC it's\"");
}

// The target is the element's centre: c0 gives 100 + 51 / 2 = 125.5 and 20 + 10 / 2 = 25. A
// missing size counts as zero, so c1 without a height keeps y = 20, but a missing x or y is an
// error.
TEST(References, ResolveAgainstTheSnapshot) {
  SnapshotCache s;
  s.pid = 77;
  s.elements = {{"AXButton", "A", 100.0, 20.0, 51.0, 10.0},
                {"AXButton", "B", 100.0, 20.0, 50.0, std::nullopt},
                {"AXText", "C", 3.0, std::nullopt},
                {"AXText", "D", 3.0, 4.0}};
  auto ok = resolve_target_in(&s, "@c0");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->pid, 77);
  EXPECT_EQ(coord_text(ok->x), "125.5");
  EXPECT_EQ(coord_text(ok->y), "25");
  EXPECT_EQ(coord_text(resolve_target_in(&s, "c1")->x), "125");
  EXPECT_EQ(coord_text(resolve_target_in(&s, "c1")->y), "20");
  EXPECT_EQ(coord_text(resolve_target_in(&s, "3")->x), "3");

  auto error = [&](const SnapshotCache* snap, std::string target) {
    auto r = resolve_target_in(snap, target);
    return r ? std::string("resolved") : r.error();
  };
  // References count from zero, so with four elements c3 is the last and c4 is already out of
  // range.
  EXPECT_EQ(error(&s, "c4"),
            "ref c4 not found \xE2\x80\x94 snapshot has 4 "
            "elements; take a fresh snapshot");
  EXPECT_EQ(error(&s, "c2"), "element c2 has no on-screen position");
  // The message quotes the text as it was given, with its spaces, not the trimmed form.
  EXPECT_EQ(error(&s, " C5 "), "invalid ref: \" C5 \" \xE2\x80\x94 expected @cN from the snapshot");
  EXPECT_EQ(error(&s, ""), "invalid ref: \"\" \xE2\x80\x94 expected @cN from the snapshot");
  // A bad reference is reported as such even with no snapshot; a good one then
  // needs a snapshot.
  EXPECT_EQ(error(nullptr, "x"), "invalid ref: \"x\" \xE2\x80\x94 expected @cN from the snapshot");
  EXPECT_EQ(error(nullptr, "c0"), "no snapshot yet \xE2\x80\x94 call computer_snapshot first");
}

// The texts have just enough digits to identify the double, no ".0" on whole numbers and never an
// exponent, however large or small the value.
TEST(Actions, CoordinateTexts) {
  const std::vector<std::pair<double, std::string>> cases = {{125.0, "125"},
                                                             {125.5, "125.5"},
                                                             {-3.25, "-3.25"},
                                                             {0.1, "0.1"},
                                                             {1e21, "1000000000000000000000"},
                                                             {1e-7, "0.0000001"},
                                                             {1.0 / 3, "0.3333333333333333"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(coord_text(v), text);
}

// The point is the centre of the box around all positioned elements, not the mean of their
// centres: A and B span 0 to 250 and 0 to 150, giving 125 and 75, where the mean x would be 137.5.
// C has no y and is left out; otherwise its x of 900 would stretch the box.
TEST(Actions, ScrollCentre) {
  SnapshotCache s;
  s.pid = 9;
  s.elements = {
      {"A", {}, 0.0, 0.0, 100.0, 50.0}, {"B", {}, 200.0, 100.0, 50.0, 50.0}, {"C", {}, 900.0}};
  auto p = scroll_centre(&s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 125);
  EXPECT_EQ(p->y, 75);
  EXPECT_EQ(p->pid, 9);
  EXPECT_EQ(scroll_centre(nullptr).error(),
            "no snapshot yet \xE2\x80\x94 call computer_snapshot first");
  s.elements = {{"C", {}, 900.0}};
  EXPECT_EQ(scroll_centre(&s).error(),
            "no positioned elements to scroll at \xE2\x80\x94 pass a ref");
  s.elements = {};
  EXPECT_EQ(scroll_centre(&s).error(),
            "no positioned elements to scroll at \xE2\x80\x94 pass a ref");
}

TEST(Actions, ArgumentChecks) {
  auto text = [](const Check& c) { return c ? std::string("ok") : c.error(); };
  EXPECT_EQ(text(check_identifier(std::string(200, 'a'))), "ok");
  EXPECT_EQ(text(check_identifier(std::string(201, 'a'))),
            "identifier too long: 201 chars (max 200)");
  // Letters and number characters of any script pass, as do space, dot, underscore and hyphen, and
  // so does an empty identifier.
  for (const char* good : {"", "Google Chrome", "org.gnome.Calculator", "Caf\xC3\xA9_2-x",
                           "\xE8\xA8\x88\xE7\xAE\x97", "\xE2\x85\xA0"})
    EXPECT_EQ(text(check_identifier(good)), "ok") << good;
  EXPECT_EQ(text(check_identifier("/usr/bin/gedit")),
            "Invalid application identifier: \"/usr/bin/gedit\"");
  // The newline appears escaped in the message, so the error stays on one line.
  EXPECT_EQ(text(check_identifier("a;b\n")), "Invalid application identifier: \"a;b\\n\"");

  EXPECT_EQ(text(check_button("double")), "ok");
  EXPECT_EQ(text(check_button("Left")), "button must be left, right, or double");
  EXPECT_EQ(text(check_button("middle")), "button must be left, right, or double");

  // Modifiers are matched without regard to case, unlike the button names above.
  EXPECT_EQ(text(check_modifiers({"CMD", "Shift", "alt", "capslock"})), "ok");
  // None of these five is a known modifier, yet the count is what gets reported: it is checked
  // first.
  EXPECT_EQ(text(check_modifiers({"a", "b", "c", "d", "e"})), "too many modifiers");
  EXPECT_EQ(text(check_modifiers({"ctrl", "hyper"})), "unknown modifier: hyper");

  EXPECT_EQ(text(check_scroll_deltas(50, -50)), "ok");
  EXPECT_EQ(text(check_scroll_deltas(0, 1)), "ok");
  // INT32_MIN is here because its absolute value does not fit in an int, so a check built on abs()
  // would overflow. The last pair shows that the second delta is limited too.
  for (auto [dy, dx] : std::vector<std::pair<int, int>>{{51, 0}, {-51, 0}, {INT32_MIN, 0}, {1, 51}})
    EXPECT_EQ(text(check_scroll_deltas(dy, dx)), "scroll delta too large (max 50 lines)");
  EXPECT_EQ(text(check_scroll_deltas(0, 0)), "delta_y or delta_x must be non-zero");

  EXPECT_EQ(text(check_len("text", std::string(5000, 'x'), 5000)), "ok");
  // Limits count UTF-8 bytes: 2,000 three-byte characters are 6,000 bytes.
  std::string three_byte;
  for (int i = 0; i < 2000; ++i) three_byte += "\xE2\x82\xAC";  // €
  EXPECT_EQ(text(check_len("text", three_byte, 5000)), "text too long: 6000 chars (max 5000)");
  EXPECT_EQ(text(check_len("text", three_byte, 6000)), "ok");
}

TEST(Actions, CommandLines) {
  TargetPoint p{12, 125.5, 75};
  using V = std::vector<std::string>;
  // The point's coordinates are written as coord_text writes them, so 75.0 becomes "75".
  EXPECT_EQ(click_line(p, "double", false),
            (V{"click", "12", "125.5", "75", "--button", "double"}));
  // With the flag set the command is axpress, which carries no button.
  EXPECT_EQ(click_line(p, "left", true), (V{"axpress", "12", "125.5", "75"}));
  // Empty text still takes up an argument of its own; dropping it would change the number of
  // arguments.
  EXPECT_EQ(setvalue_line(p, ""), (V{"setvalue", "12", "125.5", "75", ""}));
  // Each modifier gets its own --mod, in the order and letter case given.
  EXPECT_EQ(press_line(-3, "Return", {"CMD", "shift"}),
            (V{"press", "-3", "Return", "--mod", "CMD", "--mod", "shift"}));
  EXPECT_EQ(scroll_line(p, -5, 0), (V{"scroll", "12", "125.5", "75", "-5", "0"}));
}

}  // namespace
