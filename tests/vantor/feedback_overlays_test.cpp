/*
 * Checks highlight boxes, input feedback and the combined actions against a fake platform, without
 * a real display or real input. A test builds a Screen, calls the code under test and then reads
 * back the windows, drawings, posted input, sleeps and log text that the fakes recorded. Queued
 * overlay work runs only when the fake clock moves, through run_for or through a wait inside an
 * action, so time must be advanced before queued windows can be seen. The log keeps growing, so
 * checks that a message is absent need a Screen of their own.
 */
#include <gtest/gtest.h>

#include "ax/fake.h"
#include "ax/fake_overlays.h"
#include "combined_actions.h"
#include "feedback_overlays.h"

using namespace ulmio;
using namespace ulmio::axolin;
using namespace std::chrono_literals;

namespace {
// Must equal the pid in the fixture below, since the workspace entry and the accessibility tree
// are joined by it.
constexpr int pid = 9;
// Three elements, of which the application has no frame: a full traversal finds three, while
// highlighting can draw just two. The button covers x 20 to 70 and y 20 to 40, so the point (30,
// 25) used below hits it.
constexpr const char* fixture = R"({"applications": [{"pid": 9, "tree": {
  "AXRole": "AXApplication", "children": [
    {"AXRole": "AXWindow", "AXTitle": "Main", "frame": [0, 0, 400, 300], "children": [
      {"id": "button", "AXRole": "AXButton", "AXTitle": "OK", "frame": [20, 20, 50, 20]}]}]}}]})";

// Members are initialised in the order of their declaration. The overlays need the platform's
// clock and the target needs the overlays and the log, so `fp` must stay first and `target` after
// `overlays`.
struct Screen {
  ax::fake::FakePlatform fp;
  ax::fake::FakeOverlays overlays{fp.clock};
  std::map<std::string, ax::Element> ids = fp.accessibility.load_fixture(fixture);
  ax::Platform p = fp.platform();
  FeedbackTarget target{overlays, fp.log};
  Screen() {
    // The size used for centring captions and for turning y coordinates over in the log. Tests
    // reset it to act without a main screen.
    overlays.screen = ax::Size{1920, 1080};
    fp.workspace.apps[pid].info = {pid, "Demo", {}, {}, {}, true};
    fp.workspace.apps[pid].active = true;
  }
  // Searches the whole log as one text, so an expected string with several lines also proves that
  // those messages follow each other directly.
  bool logged(const std::string& text) const {
    return fp.log.text().find(text) != std::string::npos;
  }
};

ElementData box(std::string role, std::optional<std::string> text, double x, double y,
                std::optional<double> w, std::optional<double> h) {
  return {std::move(role), std::move(text), x, y, w, h};
}
}  // namespace

TEST(HighlightBoxes, OnlyElementsWithAreaGetAWindowLabelledByTextOrRole) {
  {
    Screen s;
    // A width of 0 and a missing height each rule an element out. With none left, nothing is
    // queued and the log says so.
    draw_highlight_boxes(
        s.target, {box("AXButton", "OK", 1, 1, 0, 10), box("AXButton", {}, 1, 1, 10, {})}, 1.0);
    EXPECT_TRUE(s.logged("info: No elements with valid geometry provided to highlight.\n"));
    EXPECT_EQ(s.overlays.queued(), 0u);
  }
  Screen s;
  // The first label is empty, so the role takes its place; the second keeps its own text.
  draw_highlight_boxes(
      s.target, {box("AXButton", "", 100, 200, 50, 20), box("AXCell", "Cell", 0, 0, 20, 20)}, 1.5);
  EXPECT_TRUE(s.overlays.shown.empty());  // nothing until the queue runs
  s.overlays.run_for(0ms);
  ASSERT_EQ(s.overlays.shown.size(), 2u);
  // AppKit's bottom-left frame in the message; the window itself at the element's place.
  EXPECT_TRUE(
      s.logged("debug: Creating overlay window with frame: (100.0, 860.0, 50.0, 20.0), type: "
               "box(text: \"AXButton\")\n"));
  // The logged y of 860 counts from the bottom of the screen: 1080 − 200 − 20. The window itself
  // keeps the top-left position (100, 200).
  const auto& w = s.overlays.shown[0];
  EXPECT_EQ(w.window.frame.origin, (ax::Point{100, 200}));
  EXPECT_EQ(w.window.frame.size, (ax::Size{50, 20}));
  // The box is outlined in red; a box narrower than 24 points keeps its label whole.
  EXPECT_EQ(w.drawing[0], "stroke_rect (1,1,48,18) 2 rgba(1,0,0,1)");
  // With 12 points kept free on each side, a width of 20 leaves 20 − 24 = −4, so there is no room
  // to shorten the label to.
  EXPECT_EQ(s.overlays.shown[1].drawing[1], "draw_text \"Cell\" (12,8) 10 rgba(1,0,0,1)");
  EXPECT_TRUE(s.logged("info: [Main Thread] Displayed 2 overlays. They will close after 1.5s.\n"));
  // They leave after their duration.
  s.overlays.run_for(1499ms);
  // Both windows were shown at time 0 and last 1.5 s: still there after 1499 ms, gone with the
  // next millisecond.
  EXPECT_EQ(s.overlays.on_screen(), 2u);
  s.overlays.run_for(1ms);
  EXPECT_EQ(s.overlays.on_screen(), 0u);
}

TEST(HighlightBoxes, ALongLabelIsShortenedFromTheEnd) {
  ax::fake::StringLog log;
  ax::fake::RecordingCanvas canvas;  // 6 points a character at size 10
  // At 6 points each, nine characters and the ellipsis fill 10 × 6 = 60 points exactly, so a label
  // that just fits is accepted.
  OverlayView(log, FeedbackBox{"A rather long label"}).draw(canvas, {84, 40});
  // 84 − 24 = 60 points: nine characters and the ellipsis.
  EXPECT_EQ(canvas.calls[1], "draw_text \"A rather …\" (12,12) 10 rgba(1,0,0,1)");
  // A width of 23 leaves −1 point for the label, which is then drawn whole instead of being cut to
  // nothing.
  ax::fake::RecordingCanvas narrow;
  OverlayView(log, FeedbackBox{"A rather long label"}).draw(narrow, {23, 40});
  EXPECT_EQ(narrow.calls[1], "draw_text \"A rather long label\" (12,12) 10 rgba(1,0,0,1)");
}

TEST(VisualFeedback, CirclesAndCaptions) {
  Screen s;
  // The call is made on the owning thread, so the window appears at once and no run_for is needed.
  show_visual_feedback(s.target, {500, 400}, FeedbackCircle{}, {30, 30}, 0.8);
  ASSERT_EQ(s.overlays.shown.size(), 1u);
  // The window is 154 wide with the circle at its middle, (77, 77): 500 − 77 = 423 and 400 − 77 =
  // 323. The radius of 15 is half the requested 30. Counted from the bottom, y becomes 1080 − 323
  // − 154 = 603.
  EXPECT_EQ(s.overlays.shown[0].window.frame.origin, (ax::Point{423, 323}));
  EXPECT_EQ(s.overlays.shown[0].window.frame.size, (ax::Size{154, 154}));
  EXPECT_EQ(s.overlays.shown[0].drawing,
            std::vector<std::string>{"fill_circle (77,77) 15 rgba(0,1,0,1)"});
  EXPECT_EQ(s.overlays.shown[0].window.lifetime, 800ms);
  EXPECT_TRUE(s.logged(
      "debug: Creating feedback window with AppKit frame: (423.0, 603.0, 154.0, 154.0)\n"));

  // A caption fades from max(d − 0.3, 0.2) s for 0.3 s, then leaves.
  for (auto [d, life] : {std::pair{0.4, 500ms}, std::pair{2.0, 2000ms}}) {
    // For 0.4 s the lower limit applies: max(0.1, 0.2) + 0.3 = 0.5 s, longer than asked for. For
    // 2.0 s it is 1.7 + 0.3, which gives back 2.0 s.
    show_visual_feedback(s.target, {960, 540}, FeedbackCaption{"[KEY PRESS]"}, {250, 80}, d);
    EXPECT_EQ(s.overlays.shown.back().window.lifetime, life) << d;
  }
  EXPECT_EQ(s.overlays.shown.back().drawing,
            (std::vector<std::string>{
                "fill_rounded_rect (1,1,248,78) 8 rgba(0,0,0,0.6)",
                "draw_text \"[KEY PRESS]\" (10,22) 36 medium rgba(1,1,1,1) centred 230"}));
  // Eleven characters at 21.6 points make 237.6, while 250 less 10 on each side leaves 230. The
  // caption is drawn all the same and the log carries a warning.
  EXPECT_TRUE(s.logged(
      "warning: Caption text '[KEY PRESS]' (237.6) wider than available 230.0, may clip.\n"));

  // Off the owning thread the call is queued.
  s.overlays.owner_thread = false;
  show_visual_feedback(s.target, {1, 2}, FeedbackCircle{}, {30, 30}, 1);
  EXPECT_TRUE(s.logged(
      "warning: showVisualFeedback called off main thread, dispatching. Point: (1.0, 2.0), Type: "
      "circle\n"));
  EXPECT_EQ(s.overlays.queued(), 1u);
}

TEST(VisualisingInput, FeedbackFollowsTheInputOnlyWhenItSucceeds) {
  {
    Screen s;
    // Success means that the input was posted and the feedback queued; no window exists until the
    // queue runs.
    ASSERT_TRUE(click_mouse_and_visualize(s.p, s.target, {10, 20}, 0.5));
    EXPECT_FALSE(s.fp.input.posted.empty());
    EXPECT_TRUE(s.overlays.shown.empty());
    EXPECT_EQ(s.overlays.queued(), 1u);
    EXPECT_TRUE(s.logged("log: left click simulation and visualization dispatched.\n"));
  }
  {
    Screen s;
    // When the input cannot be made, the call fails before any feedback is queued, so the screen
    // never shows a click that did not happen.
    s.fp.input.source_fails = true;
    EXPECT_FALSE(click_mouse_and_visualize(s.p, s.target, {10, 20}, 0.5));
    EXPECT_EQ(s.overlays.queued(), 0u);
    EXPECT_FALSE(s.logged("dispatched"));
  }
  {  // The text caption's time follows the number of characters.
    Screen s;
    // Without a given duration it is worked out from the text: 30 characters give 2.0 s, while
    // four stay at 1.0 s.
    ASSERT_TRUE(write_text_and_visualize(s.p, s.target, std::string(30, 'a'), std::nullopt));
    EXPECT_TRUE(s.logged("\", duration: 2.0s\n"));
    EXPECT_EQ(write_text_caption_duration("abcd"), 1.0);
    // The joined emoji is one visible character made of five code points. Although the string
    // takes 20 bytes, its time stays the same as for four plain letters.
    EXPECT_EQ(write_text_caption_duration("\U0001F468\u200D\U0001F469\u200D\U0001F467 x"), 1.0);
    s.overlays.run_for(0ms);
    ASSERT_EQ(s.overlays.shown.size(), 1u);
    // Centred on the screen: (1920 − 450) / 2 = 735 and (1080 − 100) / 2 = 490.
    EXPECT_EQ(s.overlays.shown[0].window.frame.origin, (ax::Point{735, 490}));
    EXPECT_EQ(s.overlays.shown[0].window.frame.size, (ax::Size{450, 100}));
  }
  {  // No main screen: the caption is dropped, the key was pressed.
    Screen s;
    s.overlays.screen.reset();
    // The call still succeeds, because its result tells whether the key was pressed and not
    // whether a caption could be shown.
    ASSERT_TRUE(press_key_and_visualize(s.p, s.target, 36, 0, 1.0));
    s.overlays.run_for(0ms);
    EXPECT_TRUE(s.overlays.shown.empty());
    EXPECT_FALSE(s.fp.input.posted.empty());
    EXPECT_TRUE(
        s.logged("error: could not get main screen.\nwarning: [Main Thread] could not get main "
                 "screen center "
                 "for key press caption visualization.\n"));
  }
}

TEST(CombinedActions, ActThenRead) {
  Screen s;
  auto r = combined_actions::click_and_traverse_app(s.p, s.target, {30, 25}, pid, false);
  ASSERT_TRUE(r);
  // The application, the window and the button. The application counts although it has no frame,
  // because the traversal is not limited to visible elements.
  EXPECT_EQ(r->elements.size(), 3u);
  // The last pause asked for is 100 ms. The fake clock records it, so the test itself does not
  // wait.
  EXPECT_EQ(s.fp.clock.sleeps.back(), 100ms);
  EXPECT_TRUE(
      s.logged("info: starting combined action 'clickAndTraverseApp' at (30.0, 25.0) for PID 9\n"
               "info: calling clickMouse...\n"));
  EXPECT_TRUE(s.logged("info: clickMouse completed successfully.\n"));
  EXPECT_TRUE(
      s.logged("info: calling traverseAccessibilityTree for PID 9 (Visible Only: false)...\n"));
  EXPECT_TRUE(s.logged("info: combined action 'clickAndTraverseApp' finished.\n"));

  // A new Screen, because the log of the first already holds the traversal message whose absence
  // is checked here. A failed key press must return its error without reading the tree.
  Screen failing;
  failing.fp.input.source_fails = true;
  auto f =
      combined_actions::press_key_and_traverse_app(failing.p, failing.target, 36, 0, pid, false);
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().description().starts_with("Internal SDK error: Input Simulation Failed: "));
  EXPECT_FALSE(failing.logged("calling traverseAccessibilityTree"));
}

TEST(CombinedActions, ReadActWaitReadReportsTheSetDifference) {
  Screen s;
  // The fixture does not react to the click, so both readings agree and all three parts of the
  // difference are empty. A delay of 0 is still passed to the clock as a sleep.
  auto r = combined_actions::click_with_diff(s.p, s.target, {30, 25}, pid, false, 0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->diff.added.empty() && r->diff.removed.empty() && r->diff.modified.empty());
  EXPECT_TRUE(s.logged("info: waiting 0.0 seconds after action...\n"));
  EXPECT_EQ(s.fp.clock.sleeps.back(), 0ns);
  EXPECT_TRUE(s.logged(
      "info: diff calculation completed.\ninfo: combined action 'clickWithDiff' finished.\n"));

  Screen t;
  // The delay is given in nanoseconds: 250,000,000 are the 0.25 seconds in the log.
  auto typed = combined_actions::write_text_with_diff(t.p, t.target, "hi", pid, false, 250'000'000);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(
      t.logged("info: starting combined action 'writeTextWithDiff' (text: \"hi\") for PID 9\n"));
  EXPECT_TRUE(t.logged("info: waiting 0.25 seconds after action...\n"));
}

TEST(CombinedActions, HighlightFamilyShowsFeedbackDuringTheWaitAndBoxesAfter) {
  Screen s;
  // The wait is 300,000,000 ns, or 0.3 s, shorter than the caption's 0.6 s. The modifier 0x100000
  // appears in the log in decimal, as 1048576.
  auto r = combined_actions::press_key_with_action_and_traversal_highlight(
      s.p, s.target, 36, 0x100000, pid, false, 0.6, 2.0, 300'000'000);
  ASSERT_TRUE(r);
  // The caption ran during the wait; the boxes are queued.
  ASSERT_EQ(s.overlays.shown.size(), 1u);
  EXPECT_EQ(s.overlays.shown[0].window.kind, ax::OverlayKind::caption);
  // The two boxes share one queued entry, which runs when the clock is next moved.
  EXPECT_EQ(s.overlays.queued(), 1u);
  s.overlays.run_for(0ms);
  // The caption and two boxes. The application has no frame and therefore gets none.
  EXPECT_EQ(s.overlays.shown.size(), 3u);  // window and button
  EXPECT_TRUE(s.logged("info: calling pressKey (key: 36, flags: 1048576)...\n"));
  EXPECT_TRUE(
      s.logged("info: dispatching showVisualFeedback for key press (duration: 0.6s)...\n"
               "info: showVisualFeedback for key press dispatched.\n"));
  EXPECT_TRUE(s.logged(
      "info: calling drawHighlightBoxes (duration: 2.0s) for afterTraversal elements...\n"));
  EXPECT_TRUE(
      s.logged("info: combined action 'pressKeyWithActionAndTraversalHighlight' finished returning "
               "result.\n"));

  Screen t;
  t.overlays.screen.reset();
  // No action duration is given, so the four letters yield 1.0 s. Without a main screen the
  // caption is dropped with a warning, but the action still succeeds.
  ASSERT_TRUE(combined_actions::write_text_with_action_and_traversal_highlight(
      t.p, t.target, "abcd", pid, false, std::nullopt, 1.0, 0));
  EXPECT_TRUE(
      t.logged("info: dispatching showVisualFeedback for write text (duration: 1.0s)...\n"));
  EXPECT_TRUE(t.logged(
      "error: could not get main screen.\nwarning: [writeTextWithActionAndTraversalHighlight(text:"
      "pid:onlyVisibleElements:actionHighlightDuration:traversalHighlightDuration:"
      "delayAfterActionNano:)] could not get screen center for write text caption.\n"));
}

TEST(CombinedActions, OpenAndTraverse) {
  Screen s;
  // The installed entry and the running application are tied together by the same path, set on the
  // next line.
  s.fp.workspace.installed.push_back({"/apps/demo.desktop", "demo.desktop", "Demo", true, {}, pid});
  s.fp.workspace.apps[pid].info.bundle_location = "/apps/demo.desktop";
  auto r = combined_actions::open_and_traverse_app(s.p, s.target, "demo.desktop", true);
  ASSERT_TRUE(r) << s.fp.log.text();
  EXPECT_TRUE(s.logged("info: openApplication completed successfully. PID: 9, App Name: Demo\n"));
  // An identifier that matches nothing comes back as an error with the opening step's own message.
  auto missing = combined_actions::open_and_traverse_app(s.p, s.target, "nothing", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description(), "Application not found for identifier: 'nothing'");
}
