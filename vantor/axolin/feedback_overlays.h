#pragma once
// Showing what the package does: red boxes around the elements of a reading, a green dot where
// the pointer acted, a dark caption in the middle of the screen for keys and text.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accessibility_traversal.h"
#include "ax/overlays.h"
#include "ax/platform.h"
#include "input_controller.h"

namespace ulmio::axolin {

struct FeedbackBox {
  std::string text;
};
struct FeedbackCaption {
  std::string text;
};
struct FeedbackCircle {};
using FeedbackType = std::variant<FeedbackBox, FeedbackCaption, FeedbackCircle>;

// "box(text: \"OK\")", "caption(text: \"…\")", "circle".
std::string describe(const FeedbackType& type);

// Where the overlays go and what they log.
struct FeedbackTarget {
  ax::Overlays& overlays;
  ax::Log& log;
};

// What one overlay draws, with the fixed metrics of the overlay view.
class OverlayView {
 public:
  OverlayView(ax::Log& log, FeedbackType type) : log_(log), feedback_type_(std::move(type)) {}
  void draw(ax::Canvas& canvas, ax::Size bounds);

  static constexpr double padding = 10;
  static constexpr double frame_line_width = 2;
  static constexpr double circle_radius = 15;
  static constexpr double caption_font_size = 36;

 private:
  void draw_box(ax::Canvas& canvas, ax::Size bounds, const std::string& text);
  void draw_caption(ax::Canvas& canvas, ax::Size bounds, const std::string& text);
  void draw_circle(ax::Canvas& canvas, ax::Size bounds);
  ax::Log& log_;
  FeedbackType feedback_type_;
};

// Elements with a position and a size above zero get a box each, labelled with their text or
// role; the windows are made later on the overlays' thread. Returns at once. The boxes leave
// the screen after `duration` seconds.
void draw_highlight_boxes(FeedbackTarget target, const std::vector<ElementData>& elements,
                          double duration);
// A window centred on the point (a circle always 154 × 154), leaving after its animation.
void show_visual_feedback(FeedbackTarget target, ax::Point point, const FeedbackType& type,
                          ax::Size size, double duration);
std::optional<ax::Point> get_main_screen_center(FeedbackTarget target);
// `frame` in the bottom-left-origin coordinates of the main screen of height `screen_height`.
ax::OverlayWindow create_overlay_window(FeedbackTarget target, ax::Rect frame, double screen_height,
                                        const FeedbackType& type);

// Input, then its feedback queued for the overlays' thread.
InputResult click_mouse_and_visualize(ax::Platform& p, FeedbackTarget target, ax::Point point,
                                      double duration);
InputResult double_click_mouse_and_visualize(ax::Platform& p, FeedbackTarget target,
                                             ax::Point point, double duration);
InputResult right_click_mouse_and_visualize(ax::Platform& p, FeedbackTarget target, ax::Point point,
                                            double duration);
InputResult move_mouse_and_visualize(ax::Platform& p, FeedbackTarget target, ax::Point to,
                                     double duration);
InputResult scroll_wheel_and_visualize(ax::Platform& p, FeedbackTarget target, ax::Point point,
                                       std::int32_t delta_y, std::int32_t delta_x, double duration);
InputResult press_key_and_visualize(ax::Platform& p, FeedbackTarget target, std::uint16_t key_code,
                                    std::uint64_t flags, double duration);
InputResult write_text_and_visualize(ax::Platform& p, FeedbackTarget target,
                                     const std::string& text, std::optional<double> duration);

// The caption time of a typed text: 0.5 s plus 0.05 s per user-perceived character, at least 1 s.
double write_text_caption_duration(std::string_view text);
// Seconds as a count of nanoseconds; nullopt when negative, not finite or too large.
std::optional<std::uint64_t> nanoseconds_of(double seconds);

}  // namespace ulmio::axolin
