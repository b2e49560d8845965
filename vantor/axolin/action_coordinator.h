#pragma once
// Driving another application in one call: open it or act on it, with readings of its tree
// before and after, their detailed difference and a highlight of the final reading. Every
// outcome, failures included, ends up in the one result.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "accessibility_traversal.h"
#include "app_opener.h"
#include "feedback_overlays.h"
#include "traversal_diff.h"

namespace ulmio::axolin {

struct ActionOptions {
  bool traverse_before = false;
  bool traverse_after = false;
  bool show_diff = false;
  bool only_visible_elements = false;
  bool show_animation = true;
  double animation_duration = 0.8;
  std::optional<int> pid_for_traversal;
  double delay_after_action = 0.2;

  // A difference needs both readings.
  ActionOptions validated() const;
};

namespace input_action {
struct Click {
  ax::Point point;
};
struct DoubleClick {
  ax::Point point;
};
struct RightClick {
  ax::Point point;
};
struct Type {
  std::string text;
};
struct Press {
  std::string key_name;
  std::uint64_t flags = 0;
};
struct Move {
  ax::Point to;
};
struct Scroll {
  ax::Point point;
  std::int32_t delta_y = 0;
  std::int32_t delta_x = 0;
};
struct AxSetValue {
  ax::Point point;
  std::string value;
  int pid = 0;
};
struct AxPress {
  ax::Point point;
  int pid = 0;
};
struct AxSetSelected {
  ax::Point point;
  bool selected = false;
  int pid = 0;
};
}  // namespace input_action

using InputAction =
    std::variant<input_action::Click, input_action::DoubleClick, input_action::RightClick,
                 input_action::Type, input_action::Press, input_action::Move, input_action::Scroll,
                 input_action::AxSetValue, input_action::AxPress, input_action::AxSetSelected>;

namespace primary_action {
struct Open {
  std::string identifier;
};
struct Input {
  InputAction action;
};
struct TraverseOnly {};
}  // namespace primary_action

using PrimaryAction =
    std::variant<primary_action::Open, primary_action::Input, primary_action::TraverseOnly>;

struct ActionResult {
  std::optional<AppOpenerResult> open_result;
  std::optional<int> traversal_pid;
  std::optional<ResponseData> traversal_before;
  std::optional<ResponseData> traversal_after;
  std::optional<TraversalDiff> traversal_diff;
  std::optional<std::string> primary_action_error;
  std::optional<std::string> traversal_before_error;
  std::optional<std::string> traversal_after_error;
};

// Runs the whole sequence on the calling (overlays') thread; its waits let the overlays' queue
// run. Never fails.
ActionResult perform_action(ax::Platform& p, FeedbackTarget t, const PrimaryAction& action,
                            const ActionOptions& options_input);

// One input action, visualised when the options ask for it; only showAnimation and
// animationDuration are read.
InputResult execute_input_action(ax::Platform& p, FeedbackTarget t, const InputAction& action,
                                 const ActionOptions& options);

// Readable renderings for the first message.
std::string describe(const PrimaryAction& action);
std::string describe(const ActionOptions& options);

}  // namespace ulmio::axolin
