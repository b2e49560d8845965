/*
 * Runs the accessibility tree walk against a fake platform and checks what it keeps, how it orders
 * and counts it, and when it stops. The shared fixture builds one application with one window; a
 * test hangs elements under that window, alters the fake's state where it wants a failure, then
 * runs the walk and reads the response or the log text. Each test builds its own fixture, so
 * nodes, log lines and requests do not carry over from one test to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "accessibility_traversal.h"
#include "ax/fake.h"

using namespace ulmio;
using namespace ulmio::axolin;
using ax::fake::FakePlatform;
using Attrs = std::map<std::string, ax::AttrValue, std::less<>>;

namespace {
constexpr int pid = 7;

// Position and size are separate attributes, and the walk needs both before it treats an element
// as visible. An element built without this helper has no geometry and is dropped when only
// visible elements are wanted.
Attrs frame(double x, double y, double w, double h) {
  return {{"AXPosition", ax::Point{x, y}}, {"AXSize", ax::Size{w, h}}};
}
// Entries of the second map replace those of the first under the same key. The first map is taken
// by value, so the caller's own map stays as it was.
Attrs with(Attrs a, const Attrs& more) {
  for (auto& [k, v] : more) a[k] = v;
  return a;
}

struct Fixture {
  FakePlatform fp;
  ax::Element app, window;
  Fixture() {
    fp.workspace.apps[pid].info = {pid, "Demo", {}, {}, {}, true};
    fp.workspace.apps[pid].active = true;
    app = fp.accessibility.add(pid, {{"AXRole", std::string("AXApplication")}}, {}, true);
    window = fp.accessibility.add(
        pid, with(frame(0, 0, 800, 600), {{"AXRole", std::string("AXWindow")}}), app);
    // The window is listed here and is also the main window below, so the walk meets it more than
    // once. It must still be counted once, which the exact counts in the tests rely on.
    fp.accessibility.node(app).element_lists["AXWindows"] = {window.id};
    fp.accessibility.node(app).element_refs["AXMainWindow"] = window.id;
  }
  // An empty parent stands for the window, so elements added without one sit at depth 2: the
  // application is depth 0 and the window depth 1.
  ax::Element add(Attrs a, ax::Element parent = {}) {
    return fp.accessibility.add(pid, std::move(a), parent ? parent : window);
  }
  // A failed walk is recorded as a test failure and gives an empty response, so the caller's later
  // checks run on a valid object instead of reading an absent value.
  ResponseData run(bool only_visible = true) {
    auto p = fp.platform();
    auto r = traverse_accessibility_tree(p, pid, only_visible);
    EXPECT_TRUE(r.has_value());
    return r ? *r : ResponseData{};
  }
};
}  // namespace

// Expected order is by y, then x: window at y 0, "x" at 1, "hi" at 5, then the row at (10, 40)
// before the button at (50, 40), and the check box at 90. The row's text keeps two spaces because
// "a " and "b" are joined with a space and only the ends of the result are trimmed. The check
// box's numeric value is no string, so its text comes from the title alone.
TEST(Traversal, FiltersDecoratesAndSorts) {
  Fixture f;
  auto group = f.add(with(frame(0, 0, 100, 100), {{"AXRole", std::string("AXGroup")}}));
  f.add(with(frame(50, 40, 20, 10), {{"AXRole", std::string("AXButton")},
                                     {"AXRoleDescription", std::string("button")},
                                     {"AXTitle", std::string("OK")}}),
        group);
  f.add(with(frame(10, 40, 20, 10), {{"AXRole", std::string("AXRow")},
                                     {"AXRoleDescription", std::string("row")},
                                     {"AXValue", std::string("a ")},
                                     {"AXTitle", std::string("b")}}));
  f.add(with(frame(5, 5, 10, 10),
             {{"AXRole", std::string("AXStaticText")}, {"AXValue", std::string(" hi\n")}}));
  f.add(with(frame(5, 90, 10, 10), {{"AXRole", std::string("AXCheckBox")},
                                    {"AXRoleDescription", std::string("check box")},
                                    {"AXValue", 1.0},
                                    {"AXTitle", std::string("Bold")}}));
  // Two identical buttons count once.
  for (int i = 0; i < 2; ++i)
    f.add(with(frame(1, 1, 5, 5),
               {{"AXRole", std::string("AXButton")}, {"AXTitle", std::string("x")}}));
  f.add(with(frame(1, 200, 0, 0), {{"AXRole", std::string("AXButton")}}));  // not visible

  ResponseData r = f.run();
  std::vector<std::string> order;
  for (auto& e : r.elements) order.push_back(e.role + "|" + e.text.value_or("-"));
  EXPECT_EQ(order, (std::vector<std::string>{"AXWindow|-", "AXButton|x", "AXStaticText|hi",
                                             "AXRow (row)|a  b", "AXButton (button)|OK",
                                             "AXCheckBox (check box)|Bold"}));
  EXPECT_EQ(r.app_name, "Demo");
  EXPECT_EQ(r.stats.count, 6);
  EXPECT_EQ(r.stats.excluded_count, 3);  // the group, the invisible button, the application
  // Only the group has a role that counts as non-interactable. The static text has such a role
  // too, but its text keeps it in the result.
  EXPECT_EQ(r.stats.excluded_non_interactable, 1);
  // The exclusion counters overlap: the group adds to this one and to the one above, so their sum
  // may exceed the number of excluded elements.
  EXPECT_EQ(r.stats.excluded_no_text, 3);
  // Roles are counted for each visited element before filtering and before duplicates are merged:
  // "OK", both "x" buttons and the invisible one make four.
  EXPECT_EQ(r.stats.role_counts["AXButton"], 4);
  EXPECT_FALSE(r.stats.truncated);
}

// A zero width is reported as absent while the position and the positive height stay. One positive
// dimension is enough to report a place, but both are needed to be visible, so the second run
// drops the same element.
TEST(Traversal, GeometryKeysFollowWidthAndHeight) {
  Fixture f;
  f.add(with(frame(10, 10, 0, 20),
             {{"AXRole", std::string("AXButton")}, {"AXTitle", std::string("thin")}}));
  ResponseData all = f.run(false);
  auto it = std::ranges::find_if(all.elements, [](auto& e) { return e.text == "thin"; });
  ASSERT_NE(it, all.elements.end());
  EXPECT_EQ(it->x, 10.0);
  EXPECT_EQ(it->height, 20.0);
  EXPECT_FALSE(it->width);

  ResponseData visible = f.run(true);
  EXPECT_TRUE(std::ranges::none_of(visible.elements, [](auto& e) { return e.text == "thin"; }));
  EXPECT_EQ(visible.stats.excluded_count, 2);  // the application and the thin button
}

TEST(Traversal, CapsHold) {
  {  // 500 children: only 200 are read.
    Fixture f;
    for (int i = 0; i < 500; ++i)
      f.add(with(frame(i, 0, 1, 1),
                 {{"AXRole", std::string("AXButton")}, {"AXTitle", std::to_string(i)}}));
    // The application itself is excluded since it has no frame, so it does not add to the 201.
    EXPECT_EQ(f.run().elements.size(), 201u);  // the window and 200 buttons
  }
  {  // depth 100 is processed, depth 101 is not.
    Fixture f;
    ax::Element parent = f.window;  // depth 1
    for (int depth = 2; depth <= 101; ++depth)
      parent = f.add(with(frame(0, depth, 1, 1), {{"AXRole", std::string("AXButton")},
                                                  {"AXTitle", "d" + std::to_string(depth)}}),
                     parent);
    ResponseData r = f.run();
    EXPECT_TRUE(std::ranges::any_of(r.elements, [](auto& e) { return e.text == "d100"; }));
    EXPECT_TRUE(std::ranges::none_of(r.elements, [](auto& e) { return e.text == "d101"; }));
    // Skipping what lies too deep does not mark the result as truncated; only the element and time
    // limits do.
    EXPECT_FALSE(r.stats.truncated);
  }
  {  // 2000 processed elements stop the walk even when few are kept.
    Fixture f;
    // 20 groups with 150 children each give 3020 groups, well over the cap, while 150 stays below
    // the 200 children read per element. That way the element cap ends the walk and not the child
    // cap.
    for (int g = 0; g < 20; ++g) {
      auto group = f.add({{"AXRole", std::string("AXGroup")}});
      for (int i = 0; i < 150; ++i) f.add({{"AXRole", std::string("AXGroup")}}, group);
    }
    ResponseData r = f.run();
    EXPECT_TRUE(r.stats.truncated);
    // Each visited element here is either kept or excluded, with no duplicates merged, so the two
    // numbers add up to exactly the elements processed.
    EXPECT_EQ(r.stats.excluded_count + std::int64_t(r.elements.size()), 2000);
    EXPECT_NE(f.fp.log.text().find("warning: traversal truncated at 2000 elements cap\n"),
              std::string::npos);
  }
}

TEST(Traversal, StopsAfterFiveSecondsOfWalking) {
  // Every read costs virtual time, as a slow application would.
  Fixture f;
  for (int i = 0; i < 100; ++i)
    f.add(with(frame(i, 0, 1, 1),
               {{"AXRole", std::string("AXButton")}, {"AXTitle", std::to_string(i)}}));
  // Each look at the clock moves it 100 ms forward. The walk checks the time before each element,
  // so five seconds are used up after at most 50 looks, long before the 100 buttons are done.
  struct TickingClock : ax::Clock {
    ax::fake::VirtualClock& inner;
    explicit TickingClock(ax::fake::VirtualClock& c) : inner(c) {}
    TimePoint now() override {
      inner.advance(std::chrono::milliseconds(100));
      return inner.now();
    }
    void sleep(Duration d) override { inner.sleep(d); }
  } clock(f.fp.clock);
  // Only the clock differs from the fixture's platform; the other parts are the fixture's own
  // fakes.
  ax::Platform p{f.fp.accessibility, f.fp.workspace, f.fp.input, clock, f.fp.log};
  auto r = traverse_accessibility_tree(p, pid, true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->stats.truncated);
  EXPECT_LT(r->elements.size(), 100u);
}

TEST(Traversal, FailuresAndLogLines) {
  Fixture f;
  auto p = f.fp.platform();
  auto missing = traverse_accessibility_tree(p, 99, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description(), "No running application found with PID 99.");
  EXPECT_NE(f.fp.log.text().find("error: no running application found with pid 99.\n"),
            std::string::npos);

  // The order of the steps matters: the fake's state builds up. Pid 7 is running, so this call
  // gets past the lookup and fails on the permission.
  f.fp.accessibility.trusted = false;
  auto denied = traverse_accessibility_tree(p, pid, true);
  ASSERT_FALSE(denied);
  EXPECT_EQ(
      denied.error().description(),
      "Accessibility access is denied. Please grant permissions in System Settings > Privacy & "
      "Security > Accessibility.");

  // With the bus gone, both the unknown and the running pid must give the bus error. The
  // permission is still denied here, so this also shows that a missing bus is reported ahead of a
  // denied permission.
  f.fp.accessibility.bus_error = "no session bus";
  auto bus_first = traverse_accessibility_tree(p, 99, true);
  ASSERT_FALSE(bus_first);
  EXPECT_EQ(bus_first.error().description(),
            "Internal SDK error: accessibility bus unavailable: no session bus");
  auto no_bus = traverse_accessibility_tree(p, pid, true);
  ASSERT_FALSE(no_bus);
  EXPECT_EQ(no_bus.error().description(),
            "Internal SDK error: accessibility bus unavailable: no session bus");
}

// A role that cannot be read becomes "AXUnknown", which is a non-interactable role; the element
// survives only because its title gives it text. Unreadable children count as none.
TEST(Traversal, UnreadableAttributesNeverFailTheWalk) {
  Fixture f;
  auto b = f.add(with(frame(1, 1, 5, 5), {{"AXTitle", std::string("t")}}));
  f.fp.accessibility.node(b).read_errors["AXRole"] = ax::ax_error::cannot_complete;
  f.fp.accessibility.node(b).read_errors["AXChildren"] = ax::ax_error::cannot_complete;
  ResponseData r = f.run();
  EXPECT_TRUE(std::ranges::any_of(r.elements,
                                  [](auto& e) { return e.role == "AXUnknown" && e.text == "t"; }));
}

TEST(Traversal, BackgroundRegularAppIsAskedForward) {
  Fixture f;
  f.fp.workspace.apps[pid].active = false;
  f.run();
  ASSERT_EQ(f.fp.workspace.requests.size(), 1u);
  EXPECT_EQ(f.fp.workspace.requests[0].what, "activate 7");

  // An application that is not regular is walked in the background and never asked to come
  // forward.
  Fixture g;
  g.fp.workspace.apps[pid].active = false;
  g.fp.workspace.apps[pid].info.regular = false;
  g.run();
  EXPECT_TRUE(g.fp.workspace.requests.empty());
}
