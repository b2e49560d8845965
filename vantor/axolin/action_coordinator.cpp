/*
 * Carries out one requested action as a fixed sequence: settle on a PID, read the tree, act, wait,
 * read again, compare, highlight. perform_action completes the options first, then keeps the PID,
 * a success flag and the primary error in locals that the later steps consult. Input goes through
 * execute_input_action, which visits the variant and picks the plain or the visualised call.
 * Failures are logged and stored in the result while the sequence goes on, except that a failed
 * open without a supplied PID returns at once.
 */
#include "action_coordinator.h"

#include "accessibility_actions.h"
#include "input_controller.h"
#include "text_format.h"

namespace ulmio::axolin {
namespace {

// Merges several lambdas into one callable by inheriting the call operator of each, so std::visit
// picks the lambda by the alternative's type. An alternative that no lambda accepts is a compile
// error, so a new action type has to be handled in each visit below.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 16, the fuzz build).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string fmt(double v) { return format_coordinate(v); }
std::string pt(ax::Point p) { return format_point(p.x, p.y); }
// Returns a raw character pointer, so an expression that would join it directly to a literal must
// wrap it in std::string first, as the callers below do.
const char* yes_no(bool b) { return b ? "true" : "false"; }

// Pause between asking for an application to be activated and sending it input, so that the
// request has time to take effect.
constexpr double activation_settle_seconds = 0.2;

// A non-blocking wait: the overlays' queue runs meanwhile.
void wait_seconds(ax::Platform& p, FeedbackTarget t, double seconds) {
  // The duration type is built from a signed 64-bit count, so a value above INT64_MAX nanoseconds,
  // about 292 years, is turned away here rather than wrapping to a negative wait. A delay that
  // does not convert at all is treated the same way: it is logged and the sequence goes on without
  // pausing.
  auto ns = nanoseconds_of(seconds);
  if (!ns || *ns > std::uint64_t(INT64_MAX)) {
    p.log.write("warning: [Coordinator] Delay of " + fmt(seconds) +
                "s cannot be waited for; not waiting.\n");
    return;
  }
  t.overlays.run_for(ax::Clock::Duration(std::int64_t(*ns)));
}

}  // namespace

// Works on a copy and only ever switches readings on: show_diff with traverse_before=false and
// traverse_after=false yields both true, while show_diff=false leaves the two flags as the caller
// set them.
ActionOptions ActionOptions::validated() const {
  ActionOptions v = *this;
  if (v.show_diff) v.traverse_before = v.traverse_after = true;
  return v;
}

std::string describe(const ActionOptions& o) {
  return "ActionOptions(traverseBefore: " + std::string(yes_no(o.traverse_before)) +
         ", traverseAfter: " + yes_no(o.traverse_after) + ", showDiff: " + yes_no(o.show_diff) +
         ", onlyVisibleElements: " + yes_no(o.only_visible_elements) +
         ", showAnimation: " + yes_no(o.show_animation) +
         ", animationDuration: " + fmt(o.animation_duration) + ", pidForTraversal: " +
         (o.pid_for_traversal ? std::to_string(*o.pid_for_traversal) : "nil") +
         ", delayAfterAction: " + fmt(o.delay_after_action) + ")";
}

// Nests two visits: the outer one tells open, input and traverseOnly apart, the inner one renders
// the input. Typed text and values are inserted as they are, without escaping, so the result is
// meant for reading and not for parsing back.
std::string describe(const PrimaryAction& action) {
  using namespace input_action;
  auto input = [](const InputAction& a) {
    return std::visit(
        Overloaded{
            [](const Click& c) { return "click(" + pt(c.point) + ")"; },
            [](const DoubleClick& c) { return "doubleClick(" + pt(c.point) + ")"; },
            [](const RightClick& c) { return "rightClick(" + pt(c.point) + ")"; },
            [](const Type& c) { return "type(text: \"" + c.text + "\")"; },
            [](const Press& c) {
              return "press(keyName: \"" + c.key_name + "\", flags: " + std::to_string(c.flags) +
                     ")";
            },
            [](const Move& c) { return "move(to: " + pt(c.to) + ")"; },
            [](const Scroll& c) {
              return "scroll(" + pt(c.point) + ", deltaY: " + std::to_string(c.delta_y) +
                     ", deltaX: " + std::to_string(c.delta_x) + ")";
            },
            [](const AxSetValue& c) {
              return "axSetValue(" + pt(c.point) + ", value: \"" + c.value +
                     "\", pid: " + std::to_string(c.pid) + ")";
            },
            [](const AxPress& c) {
              return "axPress(" + pt(c.point) + ", pid: " + std::to_string(c.pid) + ")";
            },
            [](const AxSetSelected& c) {
              return "axSetSelected(" + pt(c.point) + ", selected: " + yes_no(c.selected) +
                     ", pid: " + std::to_string(c.pid) + ")";
            },
        },
        a);
  };
  // std::visit needs the same return type from each lambda, which is why the traverseOnly case
  // builds a std::string instead of returning the bare literal.
  return std::visit(
      Overloaded{
          [](const primary_action::Open& o) {
            return "open(identifier: \"" + o.identifier + "\")";
          },
          [&](const primary_action::Input& i) { return "input(" + input(i.action) + ")"; },
          [](const primary_action::TraverseOnly&) { return std::string("traverseOnly"); },
      },
      action);
}

// Each lambda names InputResult as its return type so that they all agree, including the one that
// returns std::unexpected. With show_animation off, the overlay target and the duration are not
// used. The three accessibility actions have no visualised form, so they behave the same whatever
// the options say, and they take the PID from the action itself rather than from the options.
InputResult execute_input_action(ax::Platform& p, FeedbackTarget t, const InputAction& action,
                                 const ActionOptions& options) {
  using namespace input_action;
  const bool visual = options.show_animation;
  const double d = options.animation_duration;
  const std::string dur = " (duration: " + fmt(d) + ")\n";
  auto& log = p.log;
  return std::visit(
      Overloaded{
          [&](const Click& a) -> InputResult {
            if (!visual) {
              log.write("log: simulating click at " + pt(a.point) + " (no visualization)\n");
              return click_mouse(p, a.point);
            }
            log.write("log: simulating click AND visualizing at " + pt(a.point) + dur);
            return click_mouse_and_visualize(p, t, a.point, d);
          },
          [&](const DoubleClick& a) -> InputResult {
            if (!visual) {
              log.write("log: simulating double-click at " + pt(a.point) + " (no visualization)\n");
              return double_click_mouse(p, a.point);
            }
            log.write("log: simulating double-click AND visualizing at " + pt(a.point) + dur);
            return double_click_mouse_and_visualize(p, t, a.point, d);
          },
          [&](const RightClick& a) -> InputResult {
            if (!visual) {
              log.write("log: simulating right-click at " + pt(a.point) + " (no visualization)\n");
              return right_click_mouse(p, a.point);
            }
            log.write("log: simulating right-click AND visualizing at " + pt(a.point) + dur);
            return right_click_mouse_and_visualize(p, t, a.point, d);
          },
          [&](const Type& a) -> InputResult {
            if (!visual) {
              log.write("log: simulating text writing \"" + a.text + "\" (no visualization)\n");
              return write_text(p, a.text);
            }
            log.write("log: simulating text writing AND visualizing caption \"" + a.text +
                      "\" (auto duration)\n");
            // Passes no duration, so animation_duration has no effect on a text caption; the other
            // visualised inputs all receive it.
            return write_text_and_visualize(p, t, a.text, std::nullopt);
          },
          [&](const Press& a) -> InputResult {
            // The name is resolved before the choice between plain and visualised, so an unknown
            // key returns an error without any key press being sent or drawn.
            auto code = map_key_name_to_key_code(log, a.key_name);
            if (!code)
              return std::unexpected(AxolinError::internal_error(
                  "Input Argument Error: Unknown key name: " + a.key_name));
            std::string key = a.key_name + " (" + std::to_string(*code) + ")";
            if (!visual) {
              log.write("log: simulating key press " + key + " (no visualization)\n");
              return press_key(p, *code, a.flags);
            }
            log.write("log: simulating key press " + key + " AND visualizing (duration: " + fmt(d) +
                      ")\n");
            return press_key_and_visualize(p, t, *code, a.flags, d);
          },
          [&](const Move& a) -> InputResult {
            if (!visual) {
              log.write("log: simulating mouse move to " + pt(a.to) + " (no visualization)\n");
              return move_mouse(p, a.to);
            }
            log.write("log: simulating mouse move AND visualizing to " + pt(a.to) + dur);
            return move_mouse_and_visualize(p, t, a.to, d);
          },
          [&](const Scroll& a) -> InputResult {
            std::string deltas =
                " deltaY=" + std::to_string(a.delta_y) + " deltaX=" + std::to_string(a.delta_x);
            if (!visual) {
              log.write("log: simulating scroll at " + pt(a.point) + deltas +
                        " (no visualization)\n");
              return scroll_wheel(p, a.point, a.delta_y, a.delta_x);
            }
            log.write("log: simulating scroll AND visualizing at " + pt(a.point) + deltas + dur);
            return scroll_wheel_and_visualize(p, t, a.point, a.delta_y, a.delta_x, d);
          },
          [&](const AxSetValue& a) -> InputResult {
            log.write("log: AX set value at " + pt(a.point) + " for pid " + std::to_string(a.pid) +
                      "\n");
            return set_accessibility_value(p, a.pid, a.point, a.value);
          },
          [&](const AxPress& a) -> InputResult {
            log.write("log: AX press at " + pt(a.point) + " for pid " + std::to_string(a.pid) +
                      "\n");
            return press_accessibility_element(p, a.pid, a.point);
          },
          [&](const AxSetSelected& a) -> InputResult {
            log.write("log: AX set selected=" + std::string(yes_no(a.selected)) + " at " +
                      pt(a.point) + " for pid " + std::to_string(a.pid) + "\n");
            return set_accessibility_selected(p, a.pid, a.point, a.selected);
          },
      },
      action);
}

// From here on only the validated copy of the options is used; reading options_input instead could
// ask for a difference without the two readings it needs. The success flag decides solely whether
// the delay applies, and primary_error is copied into the result at each exit that can follow a
// failure.
ActionResult perform_action(ax::Platform& p, FeedbackTarget t, const PrimaryAction& action,
                            const ActionOptions& options_input) {
  auto& log = p.log;
  const ActionOptions options = options_input.validated();
  log.write("info: [Coordinator] Starting action: " + describe(action) +
            " with options: " + describe(options) + "\n");
  ActionResult result;
  std::optional<int> target_pid = options.pid_for_traversal;
  bool action_succeeded = false;
  std::optional<std::string> primary_error;

  if (auto* open = std::get_if<primary_action::Open>(&action)) {
    log.write("info: [Coordinator] Primary action is 'open', attempting to get PID for '" +
              open->identifier + "'...\n");
    auto opened = open_application(p, open->identifier);
    if (opened) {
      result.open_result = *opened;
      // The PID of the opened application replaces any pid_for_traversal, so both readings are of
      // the application that was just opened.
      target_pid = opened->pid;
      action_succeeded = true;
      log.write("info: [Coordinator] App opened successfully. PID: " + std::to_string(opened->pid) +
                ".\n");
    } else {
      std::string description = opened.error().description();
      log.write("error: [Coordinator] Failed to open application '" + open->identifier +
                "': " + description + "\n");
      primary_error = description;
      // A supplied PID lets the readings go ahead after a failed open. For example, with
      // pid_for_traversal=42 the tree of 42 is still read, the delay is skipped because nothing
      // succeeded, and the open error is reported beside the readings. Without one there is
      // nothing to read, so the result carries only the error.
      if (!options.pid_for_traversal) {
        result.primary_action_error = description;
        log.write(
            "warning: [Coordinator] Cannot proceed with PID-dependent steps (traversal) due to "
            "open failure "
            "and no provided PID.\n");
        return result;
      }
      log.write("warning: [Coordinator] Open failed, but continuing with provided PID " +
                std::to_string(*options.pid_for_traversal) + ".\n");
    }
  }
  // Set before the early exit below, so the caller sees the chosen PID even when no reading is
  // made.
  result.traversal_pid = target_pid;

  // Records the outcome in the two locals instead of returning, so that both call sites go on to
  // their delay and later steps after a failed input. The PID does not need to be known here.
  auto run_input = [&](const InputAction& input) {
    if (auto r = execute_input_action(p, t, input, options)) {
      action_succeeded = true;
    } else {
      std::string description = r.error().description();
      log.write("error: [Coordinator] Failed to execute input action: " + description + "\n");
      primary_error = description;
    }
  };
  const auto* input = std::get_if<primary_action::Input>(&action);

  // The short path serves two cases: no PID is known, or one is known but no reading or highlight
  // was asked for. show_animation counts as wanted and defaults to true, so default options with a
  // PID take the full path.
  const bool wanted = options.traverse_before || options.traverse_after || options.show_animation;
  if (!target_pid || !wanted) {
    const char* no_pid =
        "warning: [Coordinator] Traversal or animation requested, but no PID could be determined "
        "(app open failed "
        "or PID not provided).\n";
    // Only an input or traverseOnly action can arrive here without a PID, since an open either
    // produced one, had one supplied or has already returned. Each requested reading gets its own
    // error, while an animation alone leaves just the warning in the log.
    if (!target_pid && options.traverse_before) {
      log.write(no_pid);
      result.traversal_before_error = "PID unavailable";
      if (options.traverse_after) result.traversal_after_error = "PID unavailable";
    } else if (!target_pid && (options.traverse_after || options.show_animation)) {
      log.write(no_pid);
      if (options.traverse_after) result.traversal_after_error = "PID unavailable";
    } else {
      log.write(
          "info: [Coordinator] No PID determined and no traversal/animation requested. Proceeding "
          "with "
          "primary action only (if applicable).\n");
    }
    // Input still runs without a PID, since it does not depend on the readings. This path does not
    // activate any application first, so the input goes out with whatever is active at that
    // moment.
    if (input) {
      log.write(
          "info: [Coordinator] Executing primary input action (no PID context available/needed for "
          "traversal)...\n");
      run_input(input->action);
    }
    // The delay follows only an action that succeeded; a zero or negative value means no wait. A
    // traverseOnly action never sets the flag, so it does not wait here or on the full path.
    if (action_succeeded && options.delay_after_action > 0) {
      log.write("info: [Coordinator] Primary action finished. Applying delay: " +
                fmt(options.delay_after_action) +
                "s (before exiting due to no PID/traversal/animation)\n");
      wait_seconds(p, t, options.delay_after_action);
    }
    result.primary_action_error = primary_error;
    return result;
  }

  const int pid = *target_pid;
  log.write("info: [Coordinator] Effective PID for subsequent steps: " + std::to_string(pid) +
            "\n");
  // Fills exactly one of the two outputs, the reading or its error, and does not stop the
  // sequence. The when text also selects the capitalised label, so it has to be exactly
  // "pre-action" for the first reading; any other text is labelled as post-action.
  auto read_tree = [&](const char* when, std::optional<ResponseData>& reading,
                       std::optional<std::string>& error) {
    log.write(std::string("info: [Coordinator] Performing ") + when + " traversal for PID " +
              std::to_string(pid) + "...\n");
    auto r = traverse_accessibility_tree(p, pid, options.only_visible_elements);
    std::string label = std::string(when) == "pre-action" ? "Pre-action" : "Post-action";
    if (r) {
      log.write("info: [Coordinator] " + label +
                " traversal complete. Elements: " + std::to_string(r->elements.size()) + "\n");
      reading = std::move(*r);
    } else {
      std::string description = r.error().description();
      log.write("error: [Coordinator] " + label + " traversal failed: " + description + "\n");
      error = description;
    }
  };
  // Has to come before activation and input, otherwise the reading would already contain their
  // effects and the difference would miss them. For an open action the application has been opened
  // by this point, so this reading shows it after opening.
  if (options.traverse_before)
    read_tree("pre-action", result.traversal_before, result.traversal_before_error);

  if (std::holds_alternative<primary_action::TraverseOnly>(action)) {
    log.write("info: [Coordinator] Primary action is 'traverseOnly', skipping action execution.\n");
  } else if (input) {
    // Activation is requested only when the workspace knows the PID as a running application and
    // it is not active yet; otherwise input goes out without the extra pause. Accessibility
    // actions take this route too, and it is the coordinator's PID that is activated, not the one
    // inside the action.
    if (auto app = p.workspace.running_app(pid); app && !p.workspace.is_active(pid)) {
      log.write("info: [Coordinator] App (PID " + std::to_string(pid) +
                ") not active, activating before input...\n");
      p.workspace.request_activation(pid);
      wait_seconds(p, t, activation_settle_seconds);
    }
    log.write("info: [Coordinator] Executing primary input action...\n");
    run_input(input->action);
  }

  // Gives the application time to react before it is read again; reading straight after the input
  // could catch the interface before it has changed.
  if (action_succeeded && options.delay_after_action > 0) {
    log.write("info: [Coordinator] Primary action finished. Applying delay: " +
              fmt(options.delay_after_action) + "s (before post-action traversal)\n");
    wait_seconds(p, t, options.delay_after_action);
  }

  if (options.traverse_after)
    read_tree("post-action", result.traversal_after, result.traversal_after_error);
  // A reference, not a copy: highlighting uses the same elements that the result hands back, and
  // stays empty if the second reading failed or was not requested.
  const std::optional<ResponseData>& final_reading = result.traversal_after;

  if (options.show_diff) {
    log.write("info: [Coordinator] Calculating detailed traversal diff...\n");
    // Either reading can be absent despite validated(), because a traversal may fail. The
    // difference then stays empty, and the reason is found in the matching traversal error.
    if (result.traversal_before && result.traversal_after) {
      result.traversal_diff = calculate_detailed_diff(result.traversal_before->elements,
                                                      result.traversal_after->elements);
      log.write("info: [Coordinator] Detailed diff calculated: Added=" +
                std::to_string(result.traversal_diff->added.size()) +
                ", Removed=" + std::to_string(result.traversal_diff->removed.size()) +
                ", Modified=" + std::to_string(result.traversal_diff->modified.size()) + "\n");
    } else {
      log.write(
          "warning: [Coordinator] Cannot calculate detailed diff because one or both traversals "
          "failed or were "
          "not performed.\n");
    }
  }

  // Only the second reading is ever highlighted, since positions from before the action may be out
  // of date. With traverse_after off there is nothing to draw even if traverse_before succeeded,
  // and that counts as information; the final warning is left for a second reading that was
  // requested and failed.
  if (!options.show_animation) {
    log.write("info: [Coordinator] Skipping element highlighting (showAnimation=false).\n");
  } else if (final_reading && !final_reading->elements.empty()) {
    log.write("info: [Coordinator] Highlighting " + std::to_string(final_reading->elements.size()) +
              " elements from final traversal (showAnimation=true)...\n");
    draw_highlight_boxes(t, final_reading->elements, options.animation_duration);
  } else if (final_reading || !options.traverse_after) {
    log.write(
        "info: [Coordinator] Animation requested, but no elements found in the final traversal to "
        "highlight.\n");
  } else {
    log.write(
        "warning: [Coordinator] Animation requested, but post-action traversal failed or was "
        "skipped (cannot "
        "highlight).\n");
  }

  // Kept until the end so that a failed action and the readings made around it are reported
  // together.
  result.primary_action_error = primary_error;
  log.write("info: [Coordinator] Action sequence finished.\n");
  return result;
}

}  // namespace ulmio::axolin
