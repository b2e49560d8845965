#include "combined_actions.h"

#include <functional>

#include "text_format.h"

namespace ulmio::axolin::combined_actions {
namespace {

constexpr std::uint64_t settle_after_input_ns = 100'000'000;

// One input of a combined action, with the words its messages use.
struct Input {
  std::string name;            // the operation's name
  std::string start;           // the start message after the name
  std::string call;            // "clickMouse", "pressKey", "writeText"
  std::string visual_calling;  // the calling message of the highlighting family
  std::function<InputResult()> perform;
};

std::string pid_text(int pid) { return std::to_string(pid); }

Input click_input(ax::Platform& p, const char* name, ax::Point point, int pid) {
  return {name, "' at " + format_point(point.x, point.y) + " for PID " + pid_text(pid) + "\n",
          "clickMouse", "info: calling clickMouse...\n",
          [&p, point] { return click_mouse(p, point); }};
}

Input key_input(ax::Platform& p, const char* name, std::uint16_t key_code, std::uint64_t flags,
                int pid) {
  std::string key = "key: " + std::to_string(key_code) + ", flags: " + std::to_string(flags);
  return {name, "' (" + key + ") for PID " + pid_text(pid) + "\n", "pressKey",
          "info: calling pressKey (" + key + ")...\n",
          [&p, key_code, flags] { return press_key(p, key_code, flags); }};
}

Input text_input(ax::Platform& p, const char* name, const std::string& text, int pid) {
  return {name, "' (text: \"" + text + "\") for PID " + pid_text(pid) + "\n", "writeText",
          "info: calling writeText (\"" + text + "\")...\n",
          [&p, text] { return write_text(p, text); }};
}

void start(ax::Log& log, const Input& in) {
  log.write("info: starting combined action '" + in.name + in.start);
}

InputResult perform(ax::Log& log, const Input& in, const std::string& calling) {
  log.write(calling);
  if (auto r = in.perform(); !r) return r;
  log.write("info: " + in.call + " completed successfully.\n");
  return {};
}

void wait_ns(FeedbackTarget t, std::uint64_t ns) {
  t.overlays.run_for(ax::Clock::Duration(std::int64_t(std::min<std::uint64_t>(ns, INT64_MAX))));
}

Result<ResponseData> act_then_read(ax::Platform& p, FeedbackTarget t, const Input& in, int pid,
                                   bool only_visible) {
  start(p.log, in);
  if (auto r = perform(p.log, in, "info: calling " + in.call + "...\n"); !r)
    return std::unexpected(r.error());
  wait_ns(t, settle_after_input_ns);
  p.log.write("info: calling traverseAccessibilityTree for PID " + pid_text(pid) +
              " (Visible Only: " + (only_visible ? "true" : "false") + ")...\n");
  auto reading = traverse_accessibility_tree(p, pid, only_visible);
  if (!reading) return reading;
  p.log.write("info: traverseAccessibilityTree completed successfully.\n");
  p.log.write("info: combined action '" + in.name + "' finished.\n");
  return reading;
}

// The feedback of the highlighting family, shown by a job on the overlays' thread.
struct Feedback {
  std::string what;  // "click", "key press", "write text"
  double duration = 0;
  std::function<void()> show;
};

Result<ActionDiffResult> read_act_read(ax::Platform& p, FeedbackTarget t, const Input& in, int pid,
                                       bool only_visible, std::uint64_t delay_ns,
                                       const std::optional<Feedback>& feedback,
                                       double traversal_highlight_duration) {
  start(p.log, in);
  p.log.write("info: calling traverseAccessibilityTree (before action)...\n");
  auto before = traverse_accessibility_tree(p, pid, only_visible);
  if (!before) return std::unexpected(before.error());
  p.log.write("info: traversal (before action) completed.\n");
  if (auto r =
          perform(p.log, in, feedback ? in.visual_calling : "info: calling " + in.call + "...\n");
      !r)
    return std::unexpected(r.error());
  if (feedback) {
    p.log.write("info: dispatching showVisualFeedback for " + feedback->what +
                " (duration: " + format_coordinate(feedback->duration) + "s)...\n");
    t.overlays.post(feedback->show);
    p.log.write("info: showVisualFeedback for " + feedback->what + " dispatched.\n");
  }
  p.log.write("info: waiting " + format_coordinate(double(delay_ns) / 1e9) +
              " seconds after action...\n");
  wait_ns(t, delay_ns);
  p.log.write("info: calling traverseAccessibilityTree (after action)...\n");
  auto after = traverse_accessibility_tree(p, pid, only_visible);
  if (!after) return std::unexpected(after.error());
  p.log.write("info: traversal (after action) completed.\n");
  p.log.write("info: calculating traversal diff...\n");
  TraversalDiff diff = calculate_diff(p.log, before->elements, after->elements);
  p.log.write("info: diff calculation completed.\n");
  if (feedback) {
    p.log.write("info: calling drawHighlightBoxes (duration: " +
                format_coordinate(traversal_highlight_duration) +
                "s) for afterTraversal elements...\n");
    draw_highlight_boxes(t, after->elements, traversal_highlight_duration);
    p.log.write("info: drawHighlightBoxes dispatched highlight drawing.\n");
    p.log.write("info: combined action '" + in.name + "' finished returning result.\n");
  } else {
    p.log.write("info: combined action '" + in.name + "' finished.\n");
  }
  return ActionDiffResult{std::move(*after), std::move(diff)};
}

std::function<void()> caption_at_centre(FeedbackTarget t, std::string text, ax::Size size,
                                        double duration, std::string missing_warning) {
  return [t, text = std::move(text), size, duration, missing_warning = std::move(missing_warning)] {
    auto centre = get_main_screen_center(t);
    if (!centre) {
      t.log.write(missing_warning);
      return;
    }
    show_visual_feedback(t, *centre, FeedbackCaption{text}, size, duration);
  };
}

}  // namespace

Result<ResponseData> open_and_traverse_app(ax::Platform& p, FeedbackTarget,
                                           const std::string& identifier, bool only_visible) {
  p.log.write("info: starting combined action 'openAndTraverseApp' for identifier: '" + identifier +
              "'\n");
  p.log.write("info: calling openApplication...\n");
  auto opened = open_application(p, identifier);
  if (!opened) return std::unexpected(AxolinError::from(opened.error()));
  p.log.write("info: openApplication completed successfully. PID: " + pid_text(opened->pid) +
              ", App Name: " + opened->app_name + "\n");
  p.log.write("info: calling traverseAccessibilityTree for PID " + pid_text(opened->pid) +
              " (Visible Only: " + (only_visible ? "true" : "false") + ")...\n");
  auto reading = traverse_accessibility_tree(p, opened->pid, only_visible);
  if (!reading) return reading;
  p.log.write("info: traverseAccessibilityTree completed successfully.\n");
  p.log.write("info: combined action 'openAndTraverseApp' finished.\n");
  return reading;
}

Result<ResponseData> click_and_traverse_app(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                            int pid, bool only_visible) {
  return act_then_read(p, t, click_input(p, "clickAndTraverseApp", point, pid), pid, only_visible);
}

Result<ResponseData> press_key_and_traverse_app(ax::Platform& p, FeedbackTarget t,
                                                std::uint16_t key_code, std::uint64_t flags,
                                                int pid, bool only_visible) {
  return act_then_read(p, t, key_input(p, "pressKeyAndTraverseApp", key_code, flags, pid), pid,
                       only_visible);
}

Result<ResponseData> write_text_and_traverse_app(ax::Platform& p, FeedbackTarget t,
                                                 const std::string& text, int pid,
                                                 bool only_visible) {
  return act_then_read(p, t, text_input(p, "writeTextAndTraverseApp", text, pid), pid,
                       only_visible);
}

Result<ActionDiffResult> click_with_diff(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                         int pid, bool only_visible, std::uint64_t delay_ns) {
  return read_act_read(p, t, click_input(p, "clickWithDiff", point, pid), pid, only_visible,
                       delay_ns, std::nullopt, 0);
}

Result<ActionDiffResult> press_key_with_diff(ax::Platform& p, FeedbackTarget t,
                                             std::uint16_t key_code, std::uint64_t flags, int pid,
                                             bool only_visible, std::uint64_t delay_ns) {
  return read_act_read(p, t, key_input(p, "pressKeyWithDiff", key_code, flags, pid), pid,
                       only_visible, delay_ns, std::nullopt, 0);
}

Result<ActionDiffResult> write_text_with_diff(ax::Platform& p, FeedbackTarget t,
                                              const std::string& text, int pid, bool only_visible,
                                              std::uint64_t delay_ns) {
  return read_act_read(p, t, text_input(p, "writeTextWithDiff", text, pid), pid, only_visible,
                       delay_ns, std::nullopt, 0);
}

Result<ActionDiffResult> click_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, ax::Point point, int pid, bool only_visible,
    double action_duration, double traversal_duration, std::uint64_t delay_ns) {
  Feedback f{"click", action_duration, [t, point, action_duration] {
               show_visual_feedback(t, point, FeedbackCircle{}, {30, 30}, action_duration);
             }};
  return read_act_read(p, t, click_input(p, "clickWithActionAndTraversalHighlight", point, pid),
                       pid, only_visible, delay_ns, f, traversal_duration);
}

Result<ActionDiffResult> press_key_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, std::uint16_t key_code, std::uint64_t flags, int pid,
    bool only_visible, double action_duration, double traversal_duration, std::uint64_t delay_ns) {
  Feedback f{"key press", action_duration,
             caption_at_centre(
                 t, "[KEY PRESS]", {250, 80}, action_duration,
                 "warning: [pressKeyWithActionAndTraversalHighlight(keyCode:flags:pid:"
                 "onlyVisibleElements:actionHighlightDuration:traversalHighlightDuration:"
                 "delayAfterActionNano:)] could not get screen center for key press caption.\n")};
  return read_act_read(
      p, t, key_input(p, "pressKeyWithActionAndTraversalHighlight", key_code, flags, pid), pid,
      only_visible, delay_ns, f, traversal_duration);
}

Result<ActionDiffResult> write_text_with_action_and_traversal_highlight(
    ax::Platform& p, FeedbackTarget t, const std::string& text, int pid, bool only_visible,
    std::optional<double> action_duration, double traversal_duration, std::uint64_t delay_ns) {
  double a = action_duration ? *action_duration : write_text_caption_duration(text);
  Feedback f{"write text", a,
             caption_at_centre(
                 t, text, {450, 100}, a,
                 "warning: [writeTextWithActionAndTraversalHighlight(text:pid:onlyVisibleElements:"
                 "actionHighlightDuration:traversalHighlightDuration:delayAfterActionNano:)] could "
                 "not get screen center for write text caption.\n")};
  return read_act_read(p, t, text_input(p, "writeTextWithActionAndTraversalHighlight", text, pid),
                       pid, only_visible, delay_ns, f, traversal_duration);
}

}  // namespace ulmio::axolin::combined_actions
