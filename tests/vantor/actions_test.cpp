/*
 * Checks how an accessibility element is chosen for a screen point, and how press, set-value and
 * select act on the chosen one, against a fake in-memory tree. Each test builds its own Fixture,
 * which loads the JSON tree and maps its ids to elements, so an expected element can be named by
 * id. The fake records performed actions and log lines, and returns the error codes planted in its
 * nodes. The assertions read those records back, and their order matters because the records
 * accumulate within a test.
 */
#include <gtest/gtest.h>

#include "accessibility_actions.h"
#include "ax/fake.h"

using namespace ulmio;
using namespace ulmio::axolin;

namespace {
// Must equal the pid in the JSON below, since the application element is looked up by it.
constexpr int pid = 9;

// window (0,0 400x300) > group (10,10 200x100) > button (20,20 50x20) > static text (22,22 10x10)
//                                               > text area (100,20 100x80) > text field (110,30
//                                               50x20)
constexpr const char* fixture = R"({"applications": [{"pid": 9, "tree": {
  "AXRole": "AXApplication",
  "children": [{"id": "window", "AXRole": "AXWindow", "frame": [0, 0, 400, 300], "children": [
    {"id": "group", "AXRole": "AXGroup", "frame": [10, 10, 200, 100], "children": [
      {"id": "button", "AXRole": "AXButton", "frame": [20, 20, 50, 20], "children": [
        {"id": "label", "AXRole": "AXStaticText", "frame": [22, 22, 10, 10]}]},
      {"id": "area", "AXRole": "AXTextArea", "frame": [100, 20, 100, 80], "children": [
        {"id": "field", "AXRole": "AXTextField", "frame": [110, 30, 50, 20],
         "write_errors": {"AXValue": -25200}}]}]},
    {"id": "b1", "AXRole": "AXButton", "frame": [300, 200, 10, 10]},
    {"id": "b2", "AXRole": "AXCheckBox", "frame": [300, 200, 10, 10]},
    {"id": "row", "AXRole": "AXRow", "frame": [0, 250, 400, 20]},
    {"id": "nogeometry", "AXRole": "AXButton", "children": [
      {"id": "deep", "AXRole": "AXMenuItem", "frame": [380, 280, 5, 5]}]}]}]}}]})";

// fp has to stay the first member: the initializers of ids and p use it, and members are
// initialized in declaration order. A mistyped id in ids[...] compiles and inserts a default
// element.
struct Fixture {
  ax::fake::FakePlatform fp;
  std::map<std::string, ax::Element> ids = fp.accessibility.load_fixture(fixture);
  ax::Platform p = fp.platform();
  std::optional<ax::Element> find(ax::Point at, const std::set<std::string, std::less<>>& roles,
                                  int budget = 4000) {
    return find_ax_element(fp.accessibility, fp.accessibility.application_element(pid), at, roles,
                           budget);
  }
};
const std::set<std::string, std::less<>> press = {"AXButton", "AXMenuItem", "AXCheckBox"};
}  // namespace

TEST(FindElement, PicksTheSmallestPreferredElementUnderThePoint) {
  Fixture f;
  EXPECT_EQ(f.find({25, 25}, press), f.ids["button"]);  // not the smaller static text
  // Both roles are preferred and both frames contain the point, so area decides: 50x20 = 1000
  // beats 100x80 = 8000.
  EXPECT_EQ(f.find({120, 35}, {"AXTextField", "AXTextArea"}), f.ids["field"]);
  EXPECT_EQ(f.find({15, 90}, press), f.ids["group"]);  // no preferred one: any role
  EXPECT_EQ(f.find({70, 25}, press), f.ids["group"]);  // right edge of the button is outside
  EXPECT_EQ(f.find({69.5, 25}, press), f.ids["button"]);
  EXPECT_EQ(f.find({305, 205}, press), f.ids["b1"]);    // equal areas: first reached
  EXPECT_EQ(f.find({382, 282}, press), f.ids["deep"]);  // children of a frameless element
  EXPECT_FALSE(f.find({900, 900}, press));
  // With room for two elements the search stops at the window, before the group and the button,
  // and the best match so far is still returned.
  EXPECT_EQ(f.find({25, 25}, press, 2), f.ids["window"]);  // the budget ends the search
  EXPECT_FALSE(f.find({25, 25}, press, -1));
}

TEST(ElementActions, PressSetValueAndSelectReportExactTexts) {
  Fixture f;
  ASSERT_TRUE(press_accessibility_element(f.p, pid, {25, 25}));
  ASSERT_EQ(f.fp.accessibility.performed.size(), 1u);
  EXPECT_EQ(f.fp.accessibility.performed[0].element, f.ids["button"]);
  EXPECT_EQ(f.fp.accessibility.performed[0].name, "AXPress");
  // Compares the whole log, so this check has to come before another action adds lines.
  EXPECT_EQ(f.fp.log.text(),
            "log: AX press at (25.0, 25.0) for pid 9\nlog: AX press target role=AXButton\nlog: AX "
            "press complete.\n");

  auto none = press_accessibility_element(f.p, pid, {900, 900.5});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().description(),
            "Internal SDK error: Input Simulation Failed: no pressable AX element found at (900.0, "
            "900.5) for pid 9");

  auto refused = set_accessibility_value(f.p, pid, {120, 35}, "hi/there");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(),
            "Internal SDK error: Input Simulation Failed: "
            "AXUIElementSetAttributeValue(kAXValueAttribute) on "
            "AXTextField failed at (120.0, 35.0) \u2014 AXError -25200");

  // (150, 90) is inside the text area but below the field, which ends at y = 30 + 20 = 50, so the
  // field's planted write error is not met. The empty string is written as a value, not skipped.
  ASSERT_TRUE(set_accessibility_value(f.p, pid, {150, 90}, ""));
  EXPECT_EQ(f.fp.accessibility.performed.back().element, f.ids["area"]);
  EXPECT_EQ(std::get<std::string>(*f.fp.accessibility.performed.back().value), "");

  ASSERT_TRUE(set_accessibility_selected(f.p, pid, {5, 260}, true));
  EXPECT_EQ(f.fp.accessibility.performed.back().element, f.ids["row"]);
  EXPECT_EQ(std::get<bool>(*f.fp.accessibility.performed.back().value), true);

  // Under the point only a group: it is used, and the platform's refusal is reported.
  f.fp.accessibility.node(f.ids["group"]).write_errors["AXSelected"] = -25205;
  auto group = set_accessibility_selected(f.p, pid, {15, 90}, false);
  ASSERT_FALSE(group);
  EXPECT_EQ(group.error().description(),
            "Internal SDK error: Input Simulation Failed: "
            "AXUIElementSetAttributeValue(kAXSelectedAttribute=false) "
            "on AXGroup failed at (15.0, 90.0) \u2014 AXError -25205");
}
