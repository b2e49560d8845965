// The computer_* commands over a scripted fake vantor: what each command line
// holds, which checks run before the helper, snapshot caching and pages,
// unchanged detection, the difference, and what the cancel drops.
#include "fake_vantor_fixture.h"

namespace {

using namespace computer_test;
namespace computer = ulmio::computer;
using V = std::vector<std::string>;

// Wraps the elements in a successful report. The count is taken from the list itself, so the two
// agree. Tests that need a failed or malformed report build their JSON by hand.
Json traverse_report(std::vector<Json> elements, std::string app = "Test App") {
  return Json{{"success", true},
              {"appName", app},
              {"count", elements.size()},
              {"truncated", false},
              {"elements", elements}};
}

// The words in the role's parentheses become the name in the listing, so these elements show up as
// "push-button". The default size of 50 by 20 matters only where a test checks a centre point or a
// size change.
Json button(std::string text, double x, double y, double w = 50, double h = 20) {
  return Json{{"role", "AXButton (push button)"},
              {"text", text},
              {"x", x},
              {"y", y},
              {"width", w},
              {"height", h}};
}

class ComputerCommands : public FakeVantorTest {
 protected:
  // Fills the cache through the real command rather than by setting state, so it also makes the
  // given pid current and adds one helper run. The report stays in force for later runs until the
  // next reply. It has to return void because ASSERT_TRUE returns from the enclosing function; a
  // failure here ends this helper, not the calling test.
  void snapshot_of(std::vector<Json> elements, std::int32_t pid = 40) {
    reply(traverse_report(std::move(elements)));
    auto r = computer::computer_snapshot(app(), pid, std::nullopt);
    ASSERT_TRUE(r) << r.error();
  }
  std::size_t runs() const { return calls().size(); }
};

TEST_F(ComputerCommands, SnapshotCachesAndServesPages) {
  std::vector<Json> many;
  // Each line is about 130 bytes once the role and reference are added, so 200 of them make
  // roughly 26,000 bytes, which splits into three pages. The index in the text keeps the lines
  // distinct.
  for (int i = 0; i < 200; ++i)
    many.push_back(button(std::string(100, 'k') + std::to_string(i), 10, i));
  reply(traverse_report(many));
  // Page 0 is accepted as a request for a fresh listing and is reported as page 1.
  auto first = computer::computer_snapshot(app(), 40, 0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(last_call(), (V{"traverse", "40"}));
  EXPECT_EQ((*first)["total_pages"], 3);
  EXPECT_EQ((*first)["page"], 1);
  EXPECT_FALSE(first->contains("unchanged"));
  EXPECT_EQ(computer::testing::current_pid(), 40);

  // Later pages come from memory: no helper run, the pid argument ignored.
  const auto before = runs();
  // A pid of -5 would be refused on a fresh snapshot, so success here shows that it is not even
  // checked for a cached page.
  auto third = computer::computer_snapshot(app(), -5, 3);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ((*third)["page"], 3);
  EXPECT_FALSE(third->contains("note"));
  EXPECT_NE((*third)["snapshot"].get<std::string>().find("[ref=c199]"), std::string::npos);
  EXPECT_EQ(show(computer::computer_snapshot(app(), std::nullopt, 4)),
            "error: page 4 out of range \xE2\x80\x94 snapshot has 3 pages");
  // Covers the refused page 4 as well as the served page 3.
  EXPECT_EQ(runs(), before);

  // The same listing again is reported unchanged; another pid is not.
  auto again = computer::computer_snapshot(app(), 40, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["unchanged"], true);
  EXPECT_EQ((*again)["note"],
            "UI is IDENTICAL to your previous snapshot \xE2\x80\x94 re-snapshotting "
            "again will not help; act on the refs you have or change strategy");
  EXPECT_EQ((*again)["snapshot"], (*first)["snapshot"]);
  // The fake still prints the same report, so only the pid differs. The missing flag shows that
  // the comparison takes the pid into account and not just the listing text.
  auto other = computer::computer_snapshot(app(), 41, std::nullopt);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->contains("unchanged"));
  EXPECT_EQ(computer::testing::current_pid(), 41);
}

TEST_F(ComputerCommands, SnapshotFailuresLeaveTheCacheAlone) {
  // These refusals must be checked before the first snapshot is taken, while there is neither a
  // cache nor a target. A valid pid does not turn a request for page 2 into a fresh traversal.
  EXPECT_EQ(show(computer::computer_snapshot(app(), 7, 2)),
            "error: no paginated snapshot cached \xE2\x80\x94 take a fresh "
            "snapshot (page 1) first");
  EXPECT_EQ(show(computer::computer_snapshot(app(), std::nullopt, std::nullopt)),
            "error: no target app yet \xE2\x80\x94 call open_app first (or pass "
            "pid)");
  EXPECT_EQ(show(computer::computer_snapshot(app(), 0, std::nullopt)),
            "error: pid must be positive");
  EXPECT_EQ(runs(), 0u);

  // Pid 40 is cached and the failing calls below ask for 41, so a failure that touched the cache
  // or the target would show in the final checks.
  snapshot_of({button("OK", 1, 2)}, 40);
  struct Case {
    Json report;
    std::string expected;
  };
  // A report without "success" counts as failed: its own error text is passed on, and a general
  // message is used when there is none. Reports of the wrong shape get the "bad traverse output"
  // prefix instead.
  const std::vector<Case> cases = {
      {Json{{"appName", "x"}}, "error: traversal failed"},
      {Json{{"error", "AX denied"}}, "error: AX denied"},
      {Json{{"success", true}, {"elements", {Json{{"text", "t"}}}}},
       "error: bad traverse output: missing field `role`"},
      {Json(5),
       "error: bad traverse output: invalid type: integer `5`, "
       "expected struct TraverseOut"},
      {Json{{"success", false}, {"error", "no running application with pid 41"}},
       "error: no running application with pid 41"},
  };
  for (const auto& c : cases) {
    reply(c.report);
    EXPECT_EQ(show(computer::computer_snapshot(app(), 41, std::nullopt)), c.expected)
        << c.report.dump();
  }
  EXPECT_EQ(computer::testing::current_pid(), 40);
  ASSERT_NE(computer::cached_snapshot(), nullptr);
  EXPECT_EQ(computer::cached_snapshot()->pid, 40);
}

TEST_F(ComputerCommands, ActionsActOnReferencedElements) {
  // The third element has a role but no position, so it must not affect the default scroll point
  // computed below.
  snapshot_of(
      {button("OK", 100, 20, 51, 10), button("Name", 0, 0, 100, 50), Json{{"role", "AXText"}}}, 40);
  reply(Json{{"success", true}, {"focused", {{"role", "AXButton"}}}});
  // A whole listing line works as a target, because the reference is picked out of it. The click
  // goes to the element's centre: 100 + 51/2 = 125.5 and 20 + 10/2 = 25. Without a button, "left"
  // is sent.
  auto r =
      computer::computer_click(app(), "- push-button \"OK\" [ref=c0]", std::nullopt, std::nullopt);
  EXPECT_EQ(show(r), R"(value: {"focused":{"role":"AXButton"},"success":true})");
  EXPECT_EQ(last_call(), (V{"click", "40", "125.5", "25", "--button", "left"}));
  ASSERT_TRUE(computer::computer_click(app(), "@c1", std::string("double"), false));
  EXPECT_EQ(last_call(), (V{"click", "40", "50", "25", "--button", "double"}));
  // With the last argument true the helper gets "axpress" at the same centre, and no button is
  // passed.
  ASSERT_TRUE(computer::computer_click(app(), "c1", std::nullopt, true));
  EXPECT_EQ(last_call(), (V{"axpress", "40", "50", "25"}));
  // A bare index is also a valid reference. Empty text is allowed here, unlike in computer_type,
  // and must reach the helper as an empty argument rather than being left out.
  ASSERT_TRUE(computer::computer_fill(app(), "1", ""));
  EXPECT_EQ(last_call(), (V{"setvalue", "40", "50", "25", ""}));
  // Without a target the scroll goes to the centre of the box around all positioned elements: x
  // runs from 0 to 151 and y from 0 to 50, giving 75.5 and 25. The absent second delta is sent as
  // 0.
  ASSERT_TRUE(computer::computer_scroll(app(), std::nullopt, -3, std::nullopt));
  EXPECT_EQ(last_call(), (V{"scroll", "40", "75.5", "25", "-3", "0"}));
  ASSERT_TRUE(computer::computer_scroll(app(), std::string("c0"), 0, 2));
  EXPECT_EQ(last_call(), (V{"scroll", "40", "125.5", "25", "0", "2"}));

  // Type and press go to the current target, which an open changes.
  reply(Json{{"success", true}, {"pid", 4294967297LL}, {"appName", "Calc"}, {"windows", 1}});
  // The reported pid is 2^32 + 1, which does not fit in 32 bits.
  ASSERT_TRUE(computer::computer_open_app(app(), "Gnome Calculator"));
  EXPECT_EQ(last_call(), (V{"open", "Gnome Calculator"}));
  EXPECT_EQ(computer::testing::current_pid(), 1);  // the low 32 bits
  reply(Json{{"success", true}});
  ASSERT_TRUE(computer::computer_type(app(), " "));
  EXPECT_EQ(last_call(), (V{"type", "1", " "}));
  // Modifiers are accepted in either case and forwarded as written, in order, each behind its own
  // "--mod".
  ASSERT_TRUE(computer::computer_press(app(), "Return", V{"CMD", "shift"}));
  EXPECT_EQ(last_call(), (V{"press", "1", "Return", "--mod", "CMD", "--mod", "shift"}));
  // A report without an integer pid keeps the target.
  reply(Json{{"success", true}, {"pid", "9"}});
  ASSERT_TRUE(computer::computer_open_app(app(), ""));
  EXPECT_EQ(computer::testing::current_pid(), 1);
  // Actions never change the snapshot.
  EXPECT_EQ(computer::cached_snapshot()->pid, 40);
}

TEST_F(ComputerCommands, RefusalsStartNoHelper) {
  const std::string long_target(501, 'c');
  struct Case {
    std::function<computer::Result()> call;
    std::string expected;
  };
  const std::vector<Case> before_snapshot = {
      {[&] { return computer::computer_click(app(), "c0", std::nullopt, std::nullopt); },
       "no snapshot yet \xE2\x80\x94 call computer_snapshot first"},
      {[&] { return computer::computer_scroll(app(), std::nullopt, 1, std::nullopt); },
       "no snapshot yet \xE2\x80\x94 call computer_snapshot first"},
      {[&] { return computer::computer_diff(app()); },
       "no snapshot to diff against \xE2\x80\x94 take a snapshot first"},
      {[&] { return computer::computer_type(app(), "x"); },
       "no target app yet \xE2\x80\x94 call open_app first (or pass pid)"},
      {[&] { return computer::computer_press(app(), "a", std::nullopt); },
       "no target app yet \xE2\x80\x94 call open_app first (or pass pid)"},
  };
  for (const auto& c : before_snapshot) EXPECT_EQ(show(c.call()), "error: " + c.expected);
  EXPECT_EQ(runs(), 0u);

  // The second element has an x but no y or size, which is not enough to act on.
  snapshot_of({button("OK", 1, 2), Json{{"role", "AXText"}, {"x", 5}}}, 40);
  const auto after = runs();
  // Some calls break two rules at once to fix the order of the checks: length comes before the
  // button name, and the button name is checked even when a press would not send it. INT32_MIN is
  // included because its absolute value does not fit in 32 bits. An empty scroll target is an
  // invalid reference, not an absent one.
  const std::vector<Case> cases = {
      {[&] {
         return computer::computer_click(app(), long_target, std::string("Left"), std::nullopt);
       },
       "target too long: 501 chars (max 500)"},
      {[&] { return computer::computer_click(app(), "c0", std::string("Left"), std::nullopt); },
       "button must be left, right, or double"},
      {[&] { return computer::computer_click(app(), "c0", std::string("middle"), true); },
       "button must be left, right, or double"},
      {[&] { return computer::computer_click(app(), "c2", std::nullopt, std::nullopt); },
       "ref c2 not found \xE2\x80\x94 snapshot has 2 elements; take a fresh "
       "snapshot"},
      {[&] { return computer::computer_click(app(), "c1", std::nullopt, std::nullopt); },
       "element c1 has no on-screen position"},
      {[&] { return computer::computer_click(app(), "@ c0", std::nullopt, std::nullopt); },
       "invalid ref: \"@ c0\" \xE2\x80\x94 expected @cN from the snapshot"},
      {[&] { return computer::computer_fill(app(), "c0", std::string(5001, 'x')); },
       "text too long: 5001 chars (max 5000)"},
      {[&] { return computer::computer_type(app(), ""); }, "text is required"},
      {[&] {
         // The limit counts bytes: 2000 euro signs of three bytes each come to 6000.
         return computer::computer_type(app(), [] {
           std::string t;
           for (int i = 0; i < 2000; ++i) t += "\xE2\x82\xAC";
           return t;
         }());
       },
       "text too long: 6000 chars (max 5000)"},
      {[&] { return computer::computer_press(app(), std::string(33, 'k'), std::nullopt); },
       "key too long: 33 chars (max 32)"},
      {[&] { return computer::computer_press(app(), "", std::nullopt); }, "key is required"},
      {[&] {
         // The number of modifiers is checked before their names, so five unknown ones are
         // reported as too many.
         return computer::computer_press(app(), "a", V{"x", "y", "z", "w", "v"});
       },
       "too many modifiers"},
      {[&] { return computer::computer_press(app(), "a", V{"hyper"}); }, "unknown modifier: hyper"},
      {[&] { return computer::computer_scroll(app(), std::string(""), 1, std::nullopt); },
       "invalid ref: \"\" \xE2\x80\x94 expected @cN from the snapshot"},
      {[&] { return computer::computer_scroll(app(), std::nullopt, 0, std::nullopt); },
       "delta_y or delta_x must be non-zero"},
      {[&] { return computer::computer_scroll(app(), std::nullopt, INT32_MIN, 0); },
       "scroll delta too large (max 50 lines)"},
      {[&] { return computer::computer_open_app(app(), "/usr/bin/xterm"); },
       "Invalid application identifier: \"/usr/bin/xterm\""},
      {[&] { return computer::computer_open_app(app(), std::string(201, 'a')); },
       "identifier too long: 201 chars (max 200)"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.call()), "error: " + c.expected);
  EXPECT_EQ(runs(), after);
}

TEST_F(ComputerCommands, DiffAgainstTheCachedSnapshot) {
  snapshot_of({button("Save", 10, 10), button("Keep", 10, 40)}, 40);
  // Moves the current target away from the snapshot's pid, to show that the difference traverses
  // the application the snapshot came from.
  computer::set_current_pid(99);
  // "Keep" shifts by 0.4 and changes size, yet must not appear in the difference; only the renamed
  // button does.
  reply(traverse_report({button("Saved", 10, 10), button("Keep", 10.4, 40, 80, 80)}));
  auto d = computer::computer_diff(app());
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(last_call(), (V{"traverse", "40"}));
  // A rename counts as one addition and one removal, hence 2 changes. Only the removed line
  // carries a reference, since the new element is not in the cached snapshot.
  EXPECT_EQ((*d)["diff"], "+ push-button \"Saved\"\n- push-button \"Save\" [ref=c0]");
  EXPECT_EQ((*d)["changed"], 2);
  // The snapshot is kept: its references still resolve to the old element.
  EXPECT_EQ(computer::cached_snapshot()->elements[0].text, "Save");
  EXPECT_EQ(show(computer::computer_snapshot(app(), std::nullopt, 2)),
            "error: page 2 out of range \xE2\x80\x94 snapshot has 1 pages");

  reply(Json{{"success", true}, {"elements", {Json{{"role", 1}}}}});
  EXPECT_EQ(show(computer::computer_diff(app())),
            "error: bad traverse output: invalid type: integer `1`, expected a "
            "string");
}

TEST_F(ComputerCommands, CancelDropsTheSnapshot) {
  snapshot_of({button("OK", 1, 2)}, 40);
  // No helper is running, so nothing is cancelled, but the call still succeeds and the snapshot is
  // dropped all the same.
  EXPECT_EQ(computer::computer_cancel_active()->dump(), R"({"cancelled":false,"success":true})");
  EXPECT_EQ(show(computer::computer_click(app(), "c0", std::nullopt, std::nullopt)),
            "error: no snapshot yet \xE2\x80\x94 call computer_snapshot first");
}

}  // namespace
