/*
 * Runs whole action sequences against a fake platform and checks their results, waits, log lines
 * and overlays. A sequence can open or activate an application, read its elements, perform the
 * input, wait, read again, compare the readings and highlight what was found. The fakes share one
 * clock that records each sleep, so the timing is compared as a list of durations. The process id
 * decides how much of the sequence runs; it comes from the opened application or else from the
 * options.
 */
#include <gtest/gtest.h>

#include "action_coordinator.h"
#include "ax/fake.h"
#include "ax/fake_overlays.h"
#include "package_json.h"

using namespace ulmio;
using namespace ulmio::axolin;
using namespace std::chrono_literals;

namespace {
constexpr int pid = 9;

// Four elements in all: application, window, button and text field. The application has no frame,
// so it cannot be highlighted. Frames are x, y, width and height, so (30, 25) falls on the button
// and (30, 65) on the field.
constexpr const char* fixture = R"({"applications": [{"pid": 9, "tree": {
  "AXRole": "AXApplication", "children": [
    {"AXRole": "AXWindow", "AXTitle": "Main", "frame": [0, 0, 400, 300], "children": [
      {"id": "button", "AXRole": "AXButton", "AXTitle": "OK", "frame": [20, 20, 50, 20]},
      {"id": "field", "AXRole": "AXTextField", "AXValue": "abc", "frame": [20, 60, 200, 20]}]}]}}]})";

// The order of the members matters: the overlays use the clock of fp, and target refers to both
// the overlays and the log, so fp has to be built first and destroyed last.
struct Coordinator {
  ax::fake::FakePlatform fp;
  ax::fake::FakeOverlays overlays{fp.clock};
  std::map<std::string, ax::Element> ids = fp.accessibility.load_fixture(fixture);
  ax::Platform p = fp.platform();
  FeedbackTarget target{overlays, fp.log};

  Coordinator() {
    fp.workspace.apps[pid].info = {
        pid, "Demo", "org.example.Demo.desktop", "/apps/org.example.Demo.desktop", {}, true};
    // The application starts inactive and becomes active 10 ms after a request, so input actions
    // go through the activation step unless a case sets it active.
    fp.workspace.apps[pid].activates_after = 10ms;
    fp.workspace.installed.push_back(
        {"/apps/org.example.Demo.desktop", "org.example.Demo.desktop", "Demo", true, {}, pid});
  }
  ActionResult run(const PrimaryAction& action, ActionOptions options) {
    return perform_action(p, target, action, options);
  }
  // Looks for the text anywhere in the log, so part of a line is enough and the order is not
  // checked.
  bool logged(const std::string& line) const {
    return fp.log.text().find(line) != std::string::npos;
  }
  // Waits of the coordinator itself (the input's own 15 ms pauses left out).
  std::vector<ax::Clock::Duration> waits() const {
    std::vector<ax::Clock::Duration> out;
    // Filtering goes by length alone: a wait of exactly 15 ms by the coordinator would be left out
    // too.
    for (auto d : fp.clock.sleeps)
      if (d != 15ms) out.push_back(d);
    return out;
  }
};

// The delay after the action keeps its default of 0.2 s, so a case that expects no waits shows
// that the delay was skipped, not that it was unset.
ActionOptions options(bool before, bool after, bool animation, std::optional<int> with_pid = pid) {
  ActionOptions o;
  o.traverse_before = before;
  o.traverse_after = after;
  o.show_animation = animation;
  o.pid_for_traversal = with_pid;
  return o;
}

const PrimaryAction click_button = primary_action::Input{input_action::Click{{30, 25}}};

}  // namespace

TEST(ActionOptions, ShowDiffForcesBothReadings) {
  ActionOptions o;
  EXPECT_FALSE(o.traverse_before || o.traverse_after || o.show_diff || o.only_visible_elements);
  EXPECT_TRUE(o.show_animation);
  EXPECT_EQ(o.animation_duration, 0.8);
  EXPECT_EQ(o.delay_after_action, 0.2);
  o.show_diff = true;
  // validated returns the adjusted options; show_diff needs a reading before and one after, so it
  // turns both on.
  auto v = o.validated();
  EXPECT_TRUE(v.traverse_before && v.traverse_after && v.show_diff);
  EXPECT_EQ(v.animation_duration, 0.8);
}

TEST(PerformAction, FullPathActivatesActsWaitsReadsDiffsAndHighlights) {
  Coordinator c;
  // Neither reading is asked for here: show_diff alone has to bring both.
  ActionOptions o = options(false, false, true);
  o.show_diff = true;
  auto r = c.run(click_button, o);
  EXPECT_EQ(r.traversal_pid, pid);
  ASSERT_TRUE(r.traversal_before && r.traversal_after && r.traversal_diff);
  // The application element has neither position nor text, so it never finds its partner.
  EXPECT_EQ(r.traversal_diff->added, std::vector{ElementData{"AXApplication"}});
  EXPECT_EQ(r.traversal_diff->removed, std::vector{ElementData{"AXApplication"}});
  EXPECT_FALSE(r.primary_action_error || r.traversal_before_error || r.traversal_after_error);
  // Activation settles 0.2 s, then the delay after the action.
  EXPECT_EQ(c.waits(), (std::vector<ax::Clock::Duration>{200ms, 200ms}));
  EXPECT_FALSE(c.fp.input.posted.empty());
  // The click circle ran during the waits; the highlight is queued for after the call.
  ASSERT_EQ(c.overlays.shown.size(), 1u);
  EXPECT_EQ(c.overlays.shown[0].window.kind, ax::OverlayKind::circle);
  // One queued entry stands for the whole highlight; running the queue for 0 ms is enough to show
  // it.
  EXPECT_EQ(c.overlays.queued(), 1u);
  c.overlays.run_for(0ms);
  // One click circle plus one highlight for each of the four elements except the application: 1 +
  // 4 - 1 = 4.
  EXPECT_EQ(c.overlays.shown.size(),
            1u + r.traversal_after->elements.size() - 1);  // the app has no frame

  // The line about the circle's size comes after the one about the delay: the click only queues
  // its overlay, and the queue runs while the coordinator waits.
  const char* lines[] = {
      "info: [Coordinator] Starting action: input(click((30.0, 25.0))) with options: "
      "ActionOptions(traverseBefore: "
      "true, traverseAfter: true, showDiff: true, onlyVisibleElements: false, showAnimation: true, "
      "animationDuration: 0.8, pidForTraversal: 9, delayAfterAction: 0.2)\n",
      "info: [Coordinator] Effective PID for subsequent steps: 9\n",
      "info: [Coordinator] Performing pre-action traversal for PID 9...\n",
      "info: [Coordinator] Pre-action traversal complete. Elements: 4\n",
      "info: [Coordinator] App (PID 9) not active, activating before input...\n",
      "info: [Coordinator] Executing primary input action...\n",
      "log: simulating click AND visualizing at (30.0, 25.0) (duration: 0.8)\n",
      "log: left click simulation and visualization dispatched.\n",
      "info: [Coordinator] Primary action finished. Applying delay: 0.2s (before post-action "
      "traversal)\n",
      "info: showVisualFeedback using calculated size (154.0, 154.0) for .circle type (ignores "
      "input size (30.0, 30.0)).\n",
      "info: [Coordinator] Performing post-action traversal for PID 9...\n",
      "info: [Coordinator] Calculating detailed traversal diff...\n",
      "info: [Coordinator] Detailed diff calculated: Added=1, Removed=1, Modified=0\n",
      "info: [Coordinator] Highlighting 4 elements from final traversal (showAnimation=true)...\n",
      "info: [Coordinator] Action sequence finished.\n",
  };
  std::size_t from = 0;
  for (const char* line : lines) {
    // The search starts at the previous hit, so the lines must come in this order but others may
    // stand between them.
    auto at = c.fp.log.text().find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n"
                                     << c.fp.log.text();
    from = at;
  }
}

TEST(PerformAction, OpenFailures) {
  {  // No pid to fall back on: only the error, and no closing line.
    Coordinator c;
    auto r = c.run(primary_action::Open{"Nothing Such"}, options(true, true, true, std::nullopt));
    // Comparing the whole JSON shows that nothing else is set: both readings were asked for, yet
    // neither a result nor an error of theirs appears.
    EXPECT_EQ(to_json(r).dump(),
              R"({"primaryActionError":"Application not found for identifier: 'Nothing Such'"})")
        << c.fp.log.text();
    EXPECT_TRUE(c.logged(
        "warning: [Coordinator] Cannot proceed with PID-dependent steps (traversal) due to open "
        "failure and no provided PID.\n"));
    EXPECT_FALSE(c.logged("Action sequence finished."));
  }
  {  // A provided pid: the readings run, with no delay.
    Coordinator c;
    auto r = c.run(primary_action::Open{"Nothing Such"}, options(true, true, false));
    EXPECT_FALSE(r.open_result);
    EXPECT_EQ(r.traversal_pid, pid);
    EXPECT_TRUE(r.primary_action_error);
    EXPECT_TRUE(r.traversal_before && r.traversal_after);
    EXPECT_TRUE(c.waits().empty());
    EXPECT_TRUE(
        c.logged("warning: [Coordinator] Open failed, but continuing with provided PID 9.\n"));
  }
}

// The options name 1234, but the pid of the opened application takes its place, and the reading
// before the action runs after the opening for the same reason.
TEST(PerformAction, OpenSuccessTakesTheOpenedPid) {
  Coordinator c;
  auto r = c.run(primary_action::Open{"Demo"}, options(true, false, false, 1234));
  ASSERT_TRUE(r.open_result);
  EXPECT_EQ(r.open_result->pid, pid);
  EXPECT_EQ(r.traversal_pid, pid);
  EXPECT_TRUE(r.traversal_before);
  EXPECT_LT(c.fp.log.text().find("App opened successfully. PID: 9."),
            c.fp.log.text().find("Performing pre-action traversal for PID 9"));
  // This is the delay after the action; opening adds no activation wait of its own.
  EXPECT_EQ(c.waits(), std::vector<ax::Clock::Duration>{200ms});
  EXPECT_TRUE(
      c.logged("info: [Coordinator] Skipping element highlighting (showAnimation=false).\n"));
}

// The application is inactive here, yet it stays so: activation belongs to input actions, and
// reading the elements does not need it.
TEST(PerformAction, TraverseOnlyNeitherActivatesNorWaits) {
  Coordinator c;
  auto r = c.run(primary_action::TraverseOnly{}, options(true, true, false));
  EXPECT_TRUE(r.traversal_before && r.traversal_after);
  EXPECT_TRUE(c.waits().empty());
  EXPECT_FALSE(c.logged("not active, activating before input"));
  EXPECT_TRUE(c.logged(
      "info: [Coordinator] Primary action is 'traverseOnly', skipping action execution.\n"));
}

TEST(PerformAction, ShortPaths) {
  {  // A pid but nothing wanted: the "no PID" message anyway, no activation.
    Coordinator c;
    auto r = c.run(click_button, options(false, false, false));
    EXPECT_EQ(r.traversal_pid, pid);
    // The click is posted without a request to activate the application, although a pid was given.
    EXPECT_TRUE(c.fp.workspace.requests.empty());
    EXPECT_FALSE(c.fp.input.posted.empty());
    EXPECT_TRUE(c.logged(
        "info: [Coordinator] No PID determined and no traversal/animation requested. Proceeding "
        "with primary action only (if applicable).\n"));
    EXPECT_TRUE(c.logged("s (before exiting due to no PID/traversal/animation)\n"));
    EXPECT_EQ(c.waits(), std::vector<ax::Clock::Duration>{200ms});
    EXPECT_FALSE(c.logged("Action sequence finished."));
  }
  {  // No pid, a reading after and animation wanted.
    Coordinator c;
    auto r = c.run(click_button, options(false, true, true, std::nullopt));
    // The missing pid is reported for the reading that was asked for and not as a failure of the
    // action: the click is still posted.
    EXPECT_EQ(to_json(r).dump(), R"({"traversalAfterError":"PID unavailable"})");
    EXPECT_TRUE(c.fp.workspace.requests.empty());
    EXPECT_FALSE(c.fp.input.posted.empty());
    EXPECT_TRUE(c.logged(
        "warning: [Coordinator] Traversal or animation requested, but no PID could be determined"));
  }
  {  // No pid, both readings.
    Coordinator c;
    auto r = c.run(primary_action::TraverseOnly{}, options(true, true, false, std::nullopt));
    EXPECT_EQ(r.traversal_before_error, "PID unavailable");
    EXPECT_EQ(r.traversal_after_error, "PID unavailable");
  }
}

TEST(PerformAction, InputFailures) {
  {  // The input fails: no delay, the reading after still runs.
    Coordinator c;
    c.fp.input.source_fails = true;
    // Already active, so no activation wait is recorded and the empty list of waits below shows
    // that the delay was skipped.
    c.fp.workspace.apps[pid].active = true;
    auto r = c.run(click_button, options(false, true, false));
    ASSERT_TRUE(r.primary_action_error);
    EXPECT_TRUE(
        r.primary_action_error->starts_with("Internal SDK error: Input Simulation Failed: "));
    EXPECT_TRUE(r.traversal_after);
    EXPECT_TRUE(c.waits().empty());
    EXPECT_TRUE(
        c.logged("error: [Coordinator] Failed to execute input action: Internal SDK error: "));
  }
  {  // An unknown key name sends nothing.
    // The key name is looked up before any event is made, so not even a modifier is sent.
    Coordinator c;
    auto r = c.run(primary_action::Input{input_action::Press{"hyperkey", 0}},
                   options(false, false, false));
    EXPECT_EQ(r.primary_action_error,
              "Internal SDK error: Input Argument Error: Unknown key name: hyperkey");
    EXPECT_TRUE(c.fp.input.posted.empty());
  }
}

TEST(PerformAction, HighlightMessages) {
  {  // Animation without a reading after: nothing to highlight, no warning.
    Coordinator c;
    c.fp.workspace.apps[pid].active = true;
    c.run(primary_action::TraverseOnly{}, options(true, false, true));
    EXPECT_TRUE(c.logged(
        "info: [Coordinator] Animation requested, but no elements found in the final traversal to "
        "highlight.\n"));
  }
  {  // The reading after fails.
    Coordinator c;
    // Without the accessibility permission the reading fails, and its error is kept in the result
    // while the sequence goes on to the highlight step.
    c.fp.accessibility.trusted = false;
    auto r = c.run(primary_action::TraverseOnly{}, options(false, true, true));
    EXPECT_EQ(r.traversal_after_error, AxolinError::accessibility_denied().description());
    EXPECT_TRUE(c.logged(
        "warning: [Coordinator] Animation requested, but post-action traversal failed or was "
        "skipped (cannot highlight).\n"));
  }
}

// With no reading and no animation wanted the application is not activated either, so the delay is
// the only wait that could show up.
TEST(PerformAction, ZeroOrNegativeDelayWaitsNot) {
  for (double delay : {0.0, -1.0}) {
    Coordinator c;
    ActionOptions o = options(false, false, false);
    o.delay_after_action = delay;
    c.run(click_button, o);
    EXPECT_TRUE(c.waits().empty()) << delay;
  }
}

// Calls the input step alone, without activation or delay. The logged duration of 0.5 is the one
// from the options, except for typing, where the caption sets its own. Scroll deltas are given
// vertical first: -3 and 2 become deltaY=-3 and deltaX=2.
TEST(ExecuteInputAction, MessagesAndCallsByCase) {
  using namespace input_action;
  struct Case {
    InputAction action;
    bool visual;
    std::string first;
  } cases[] = {
      {DoubleClick{{1, 2}}, true,
       "log: simulating double-click AND visualizing at (1.0, 2.0) (duration: 0.5)\n"},
      {RightClick{{1, 2}}, false, "log: simulating right-click at (1.0, 2.0) (no visualization)\n"},
      {Type{"hé"}, true,
       "log: simulating text writing AND visualizing caption \"hé\" (auto duration)\n"},
      {Type{"x"}, false, "log: simulating text writing \"x\" (no visualization)\n"},
      {Press{"return", 0x100000}, true,
       "log: simulating key press return (36) AND visualizing (duration: 0.5)\n"},
      {Press{"tab", 0}, false, "log: simulating key press tab (48) (no visualization)\n"},
      {Move{{5, 6}}, true,
       "log: simulating mouse move AND visualizing to (5.0, 6.0) (duration: 0.5)\n"},
      {Scroll{{5, 6}, -3, 2}, false,
       "log: simulating scroll at (5.0, 6.0) deltaY=-3 deltaX=2 (no visualization)\n"},
      {AxPress{{30, 25}, pid}, true, "log: AX press at (30.0, 25.0) for pid 9\n"},
      {AxSetValue{{30, 65}, "new", pid}, true, "log: AX set value at (30.0, 65.0) for pid 9\n"},
  };
  for (const auto& tc : cases) {
    // A new fixture for each case keeps the log and the queue empty at the start, which the checks
    // of the first line and the count rely on.
    Coordinator c;
    ActionOptions o;
    o.show_animation = tc.visual;
    o.animation_duration = 0.5;
    auto r = execute_input_action(c.p, c.target, tc.action, o);
    EXPECT_TRUE(r) << tc.first << (r ? "" : r.error().description());
    EXPECT_TRUE(c.fp.log.text().starts_with(tc.first)) << c.fp.log.text();
    // Kinds from index 7 on expect no overlay even with animation on. The number depends on the
    // order of the alternatives in InputAction, so adding or moving one there means checking it
    // here.
    EXPECT_EQ(c.overlays.queued(), tc.visual && tc.action.index() < 7 ? 1u : 0u) << tc.first;
  }
  Coordinator c;
  ASSERT_TRUE(execute_input_action(c.p, c.target, AxSetValue{{30, 65}, "new", pid}, {}));
  ASSERT_EQ(c.fp.accessibility.performed.size(), 1u);
  // The point (30, 65) lies inside the window too, so this shows that the innermost element
  // receives the value.
  EXPECT_EQ(c.fp.accessibility.performed[0].element, c.ids["field"]);
}
