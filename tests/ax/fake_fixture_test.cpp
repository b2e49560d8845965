/*
 * Loads a small accessibility tree from JSON into the fake and reads it back through the same
 * calls that clients make. It covers plain values, attributes derived from the structure, and
 * errors planted on a single attribute or action.
 */
#include <gtest/gtest.h>

#include "ax/fake.h"

using namespace ulmio::ax;

TEST(FakeFixture, LoadsAttributesStructureAndInjectedErrors) {
  fake::FakeAccessibility ax;
  // The returned map leads from fixture ids to elements. "focused" names "b" before that node
  // appears in the text, so references must resolve across the whole tree.
  auto ids = ax.load_fixture(R"({"applications": [{"pid": 3, "tree": {
    "AXRole": "AXApplication", "focused": "b",
    "children": [{"id": "w", "AXRole": "AXWindow", "frame": [1, 2, 30, 40], "children": [
      {"id": "b", "AXRole": "AXButton", "AXValue": 1, "AXEnabled": true,
       "read_errors": {"AXTitle": -25204}, "write_errors": {"AXPress": -25206}}]}]}}]})");
  Element app = ax.application_element(3);
  EXPECT_EQ(std::get<std::vector<Element>>(*ax.copy_attribute(app, "AXWindows")),
            std::vector<Element>{ids["w"]});
  EXPECT_EQ(std::get<Element>(*ax.copy_attribute(app, "AXFocusedUIElement")), ids["b"]);
  // The position is the first half of the frame: [1, 2, 30, 40] gives (1, 2).
  EXPECT_EQ(std::get<Point>(*ax.copy_attribute(ids["w"], "AXPosition")), (Point{1, 2}));
  EXPECT_EQ(std::get<double>(*ax.copy_attribute(ids["b"], "AXValue")), 1.0);
  EXPECT_EQ(std::get<bool>(*ax.copy_attribute(ids["b"], "AXEnabled")), true);
  // A planted read error is returned as it stands, while AXHelp, which the fixture never mentions,
  // gives no_value.
  EXPECT_EQ(ax.copy_attribute(ids["b"], "AXTitle").error(), -25204);
  EXPECT_EQ(ax.copy_attribute(ids["b"], "AXHelp").error(), ax_error::no_value);
  EXPECT_EQ(ax.perform_action(ids["b"], "AXPress"), -25206);
  EXPECT_EQ(*ax.attribute_value_count(ids["w"], "AXChildren"), 1);
  // Asking for an unknown pid still yields an element; the failure shows when it is read.
  EXPECT_EQ(ax.copy_attribute(ax.application_element(4), "AXRole").error(),
            ax_error::cannot_complete);
}
