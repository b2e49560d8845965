/*
 * Checks the input layer against a fake platform that records posted events, sleeps and log lines
 * instead of moving a real pointer. The first two tests cover the lookups from names to key codes
 * and modifier bits. The others run an input action and then compare the recorded events, pauses,
 * log text or error description with exact expected values. Each fake keeps what it has recorded,
 * so a scenario that must start clean builds its own platform.
 */
#include <gtest/gtest.h>

#include "ax/fake.h"
#include "input_controller.h"

using namespace ulmio;
using namespace ulmio::axolin;
using namespace std::chrono_literals;

TEST(KeyNames, TableAndNumericCodes) {
  ax::fake::StringLog log;
  struct Case {
    const char* name;
    // Empty when the name must give no key code at all.
    std::optional<std::uint16_t> code;
    // Whether the lookup must write to the log. Names in the key table stay silent, while the
    // numeric fallback logs even when it then fails, as for "KP5".
    bool logged;
  };
  // A table name wins over a number: "0" is the digit key with code 29, while "53" is not a name
  // and is read as the code itself. Numbers must fit 16 unsigned bits, so 65535 passes and 65536
  // gives nothing.
  const Case cases[] = {{"Return", 36, false},
                        {"RETURN", 36, false},
                        {"enter", 36, false},
                        {"PGUP", 116, false},
                        {"F5", 96, false},
                        {"`", 50, false},
                        {"\\", 42, false},
                        {"forward_delete", 117, false},
                        {"z", 6, false},
                        {"0", 29, false},
                        {"53", 53, true},
                        {"+53", 53, true},
                        {"-0", 0, true},
                        {"-5", {}, true},
                        {"65535", 65535, true},
                        {"65536", {}, true},
                        {"KP5", {}, true},
                        {"", {}, true},
                        {"\xE2\x84\xAA", 40, false}};  // KELVIN SIGN lowercases to k
  for (const auto& c : cases) {
    // A fresh log for each case, so that text from an earlier name cannot make a silent one look
    // logged.
    ax::fake::StringLog l;
    EXPECT_EQ(map_key_name_to_key_code(l, c.name), c.code) << c.name;
    EXPECT_EQ(!l.text().empty(), c.logged) << c.name;
  }
  map_key_name_to_key_code(log, "KP5");
  EXPECT_EQ(log.text(),
            "log: key 'KP5' not explicitly mapped, attempting conversion to CGKeyCode number.\n");
}

TEST(KeyNames, ModifierFlags) {
  // Flags are single bits that combine with OR: 0x100000 for command and 0x20000 for shift give
  // 0x120000. Mixed case shows that the lookup ignores case.
  EXPECT_EQ(*modifier_flag("Cmd") | *modifier_flag("SHIFT"), 0x120000u);
  EXPECT_EQ(modifier_flag("option"), 0x80000u);
  EXPECT_EQ(modifier_flag("fn"), 0x800000u);
  EXPECT_EQ(modifier_flag("capslock"), 0x10000u);
  EXPECT_EQ(modifier_flag("control"), 0x40000u);
  EXPECT_FALSE(modifier_flag("meta"));
}

TEST(Input, EventSequences) {
  ax::fake::FakePlatform fp;
  auto p = fp.platform();
  ax::Point at{10, 12.5};
  ASSERT_TRUE(double_click_mouse(p, at));
  ASSERT_TRUE(scroll_wheel(p, at, 3, 0));
  ASSERT_TRUE(press_key(p, 0, 0x120000));
  ASSERT_TRUE(right_click_mouse(p, at));
  // A double-click is one down and up pair with click count 2, not two pairs. The scroll first
  // moves the pointer to the point, which adds an event of its own.
  std::vector<ax::InputEvent> expected = {
      ax::MouseButtonEvent{ax::MouseButton::left, true, at, 2},
      ax::MouseButtonEvent{ax::MouseButton::left, false, at, 2},
      ax::MouseMoved{at},
      ax::ScrollWheel{at, 3, 0},
      ax::KeyEvent{0, true, 0x120000, {}},
      ax::KeyEvent{0, false, 0x120000, {}},
      ax::MouseButtonEvent{ax::MouseButton::right, true, at, 1},
      ax::MouseButtonEvent{ax::MouseButton::right, false, at, 1}};
  EXPECT_EQ(fp.input.posted, expected);
  // Every event is followed by a 15 ms pause.
  EXPECT_EQ(fp.clock.sleeps, std::vector<ax::Clock::Duration>(8, 15ms));
  EXPECT_EQ(
      fp.log.text(),
      "log: simulating double-click at: (10.0, 12.5)\nlog: double-click simulation complete.\n"
      "log: simulating scroll wheel at: (10.0, 12.5), deltaY: 3, deltaX: 0\n"
      "log: scroll wheel simulation complete.\n"
      "log: simulating key press: (code: 0, flags: 1179648)\nlog: key press simulation complete.\n"
      "log: simulating right-click at: (10.0, 12.5)\nlog: right-click simulation complete.\n");
}

TEST(Input, TextIsTypedOneScalarAtATimeInUtf16) {
  ax::fake::FakePlatform fp;
  auto p = fp.platform();
  // The literal holds UTF-8 bytes: one for the first character, two for the second and four for
  // the third.
  ASSERT_TRUE(write_text(p, "a\xC3\xA9\xF0\x9F\x98\x80"));  // a, é, 😀
  // Three scalars, each with a key down and a key up. Even indexes are therefore the downs and odd
  // indexes the ups.
  ASSERT_EQ(fp.input.posted.size(), 6u);
  auto text_of = [&](std::size_t i) { return std::get<ax::KeyEvent>(fp.input.posted[i]).text; };
  EXPECT_EQ(text_of(0), u"a");
  EXPECT_EQ(text_of(2), u"\u00e9");
  EXPECT_EQ(text_of(4), u"\U0001F600");
  // The emoji lies outside the 16-bit range, so it takes a surrogate pair, and both halves must
  // travel in the same event.
  EXPECT_EQ(text_of(4).size(), 2u);
  EXPECT_FALSE(std::get<ax::KeyEvent>(fp.input.posted[5]).down);

  ax::fake::FakePlatform empty;
  auto pe = empty.platform();
  ASSERT_TRUE(write_text(pe, ""));
  EXPECT_TRUE(empty.input.posted.empty());
  EXPECT_EQ(empty.log.text(),
            "log: simulating text writing: \"\" (CGEventKeyboardSetUnicodeString)\n"
            "log: text writing skipped (empty string).\n");
}

TEST(Input, FailuresStopAtTheEventThatCannotBeCreated) {
  ax::fake::FakePlatform fp;
  auto p = fp.platform();
  // The index counts from 0: event 0, the mouse down, succeeds and event 1, the mouse up, fails.
  fp.input.fail_at = 1;
  auto r = click_mouse(p, {1, 2});
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().description(),
      "Internal SDK error: Input Simulation Failed: failed to create mouse up at (1.0, 2.0) event");
  EXPECT_EQ(fp.input.posted.size(), 1u);  // the mouse down stays posted

  ax::fake::FakePlatform typed;
  auto pt = typed.platform();
  // Typing "ab" creates down and up for a (0, 1), then down and up for b (2, 3), so index 3 is the
  // last key up.
  typed.input.fail_at = 3;
  auto t = write_text(pt, "ab");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().description(),
            "Internal SDK error: Input Simulation Failed: failed to create keyboard up event");

  ax::fake::FakePlatform scroll;
  auto ps = scroll.platform();
  // Event 0 is the pointer move that precedes the scroll, so index 1 hits the wheel event.
  scroll.input.fail_at = 1;
  EXPECT_EQ(scroll_wheel(ps, {1, 2}, 1, 1).error().description(),
            "Internal SDK error: Input Simulation Failed: failed to create scroll wheel event");

  ax::fake::FakePlatform nosource;
  auto pn = nosource.platform();
  nosource.input.source_fails = true;
  EXPECT_EQ(move_mouse(pn, {1, 2}).error().description(),
            "Internal SDK error: Input Simulation Failed: failed to create event source");
  // The opening line is logged before the event source is made, and a failure leaves out the
  // completion line.
  EXPECT_EQ(nosource.log.text(), "log: moving mouse to: (1.0, 2.0)\n");
}
