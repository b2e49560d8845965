#include "feedback_overlays.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "text_format.h"
#include "unicode_text.h"

namespace ulmio::axolin {
namespace {

using Colour = ax::Canvas::Colour;
constexpr Colour red{1, 0, 0, 1};
constexpr Colour green{0, 1, 0, 1};
constexpr Colour caption_background{0, 0, 0, 0.6};
constexpr Colour caption_text{1, 1, 1, 1};
constexpr double circle_side = 154;
constexpr double box_font_size = 10;

std::string fmt(double v) { return format_coordinate(v); }
std::string size_text(ax::Size s) { return "(" + fmt(s.width) + ", " + fmt(s.height) + ")"; }
std::string rect_text(const ax::Rect& r) {
  return "(" + fmt(r.origin.x) + ", " + fmt(r.origin.y) + ", " + fmt(r.size.width) + ", " +
         fmt(r.size.height) + ")";
}

// The main screen's height for converting frames, 0 when there is none.
double screen_height(FeedbackTarget t) {
  auto s = t.overlays.main_screen_size();
  return s ? s->height : 0;
}

// Seconds as a lifetime for the overlays' timers.
std::optional<ax::Clock::Duration> lifetime_of(double seconds) {
  auto ns = nanoseconds_of(std::max(seconds, 0.0));
  if (!ns) return std::nullopt;
  return ax::Clock::Duration(std::int64_t(std::min<std::uint64_t>(*ns, INT64_MAX)));
}

void show_now(FeedbackTarget t, ax::Point point, const FeedbackType& type, ax::Size size,
              double duration) {
  if (std::holds_alternative<FeedbackCircle>(type)) {
    ax::Size given = size;
    size = {circle_side, circle_side};
    t.log.write("info: showVisualFeedback using calculated size " + size_text(size) +
                " for .circle type (ignores input size " + size_text(given) + ").\n");
  } else {
    t.log.write("info: showVisualFeedback called for point " + format_point(point.x, point.y) +
                ", type " + describe(type) + ", size " + size_text(size) + ", duration " +
                fmt(duration) + "s.\n");
  }
  double h = screen_height(t);
  if (h == 0)
    t.log.write("warning: Could not get main screen height, coordinates might be incorrect.\n");
  ax::Rect frame{{point.x - size.width * 0.5, h - point.y - size.height * 0.5}, size};
  t.log.write("debug: Creating feedback window with AppKit frame: " + rect_text(frame) + "\n");
  ax::OverlayWindow window = create_overlay_window(t, frame, h, type);
  // Without a compositor there is no fading: each window leaves when its animation would have
  // made it invisible.
  if (std::holds_alternative<FeedbackCaption>(type)) {
    t.log.write("debug: Applying entrance and fade-out animations to caption overlay layer.\n");
    window.lifetime = lifetime_of(std::max(duration - 0.3, 0.2) + 0.3);
  } else if (std::holds_alternative<FeedbackCircle>(type)) {
    t.log.write("debug: Applying pulse/fade animation to circle overlay layer.\n");
    window.lifetime = lifetime_of(duration);
  } else {
    t.log.write("debug: Animation skipped (unhandled FeedbackType or view issue).\n");
    window.lifetime = lifetime_of(duration);
  }
  t.overlays.show(std::move(window));
  t.log.write("debug: Visual feedback window displayed. It will close after its animation.\n");
}

// The shared shape of the visualising operations: message, input, queued feedback, message.
InputResult input_then_feedback(FeedbackTarget t, const std::string& first,
                                const std::function<InputResult()>& input,
                                std::function<void()> feedback, const std::string& last) {
  t.log.write(first);
  if (auto r = input(); !r) return r;
  t.overlays.post(std::move(feedback));
  t.log.write(last);
  return {};
}

InputResult pointer_and_circle(ax::Platform& p, FeedbackTarget t, const std::string& first,
                               InputResult (*input)(ax::Platform&, ax::Point), ax::Point point,
                               double duration, const std::string& last) {
  return input_then_feedback(
      t, first, [&] { return input(p, point); },
      [t, point, duration] {
        show_visual_feedback(t, point, FeedbackCircle{}, {30, 30}, duration);
      },
      last);
}

// A caption at the screen's centre, found when the job runs.
std::function<void()> centre_caption(FeedbackTarget t, std::string text, ax::Size size,
                                     double duration, std::string shown_message,
                                     std::string missing_message) {
  return [t, text = std::move(text), size, duration, shown_message = std::move(shown_message),
          missing_message = std::move(missing_message)] {
    auto centre = get_main_screen_center(t);
    if (!centre) {
      t.log.write(missing_message);
      return;
    }
    t.log.write(shown_message + format_point(centre->x, centre->y) + ".\n");
    show_visual_feedback(t, *centre, FeedbackCaption{text}, size, duration);
  };
}

}  // namespace

std::string describe(const FeedbackType& type) {
  if (auto* b = std::get_if<FeedbackBox>(&type)) return "box(text: \"" + b->text + "\")";
  if (auto* c = std::get_if<FeedbackCaption>(&type)) return "caption(text: \"" + c->text + "\")";
  return "circle";
}

std::optional<std::uint64_t> nanoseconds_of(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  double ns = seconds * 1e9;
  if (ns >= 18446744073709551616.0) return std::nullopt;
  return std::uint64_t(ns);
}

double write_text_caption_duration(std::string_view text) {
  return std::max(0.5 + 0.05 * double(grapheme_count(text)), 1.0);
}

void OverlayView::draw(ax::Canvas& canvas, ax::Size bounds) {
  if (auto* b = std::get_if<FeedbackBox>(&feedback_type_))
    draw_box(canvas, bounds, b->text);
  else if (auto* c = std::get_if<FeedbackCaption>(&feedback_type_))
    draw_caption(canvas, bounds, c->text);
  else
    draw_circle(canvas, bounds);
}

void OverlayView::draw_circle(ax::Canvas& canvas, ax::Size bounds) {
  double r = std::min({circle_radius, bounds.width / 2, bounds.height / 2});
  if (r > 0) canvas.fill_circle({bounds.width / 2, bounds.height / 2}, r, green);
}

void OverlayView::draw_box(ax::Canvas& canvas, ax::Size bounds, const std::string& text) {
  canvas.stroke_rect({{1, 1}, {bounds.width - 2, bounds.height - 2}}, frame_line_width, red);
  if (text.empty()) return;
  ax::Canvas::Font font{box_font_size, false};
  double available = std::max(bounds.width - 4 - 20, 0.0);
  std::string shown = text;
  if (available > 0 && canvas.measure_text(shown, font).width > available) {
    auto chars = grapheme_clusters(shown);
    double ellipsis = canvas.measure_text("…", font).width;
    auto joined = [&] {
      std::string s;
      for (const auto& c : chars) s += c;
      return s;
    };
    while (!chars.empty() && canvas.measure_text(joined(), font).width + ellipsis > available)
      chars.pop_back();
    shown = joined() + "…";
  }
  // Inside the top-left corner: 12 points from the left, and from the top while the box is at
  // least 24 points high.
  double top = bounds.height - std::max(bounds.height - 24, 0.0) - 12;
  canvas.draw_text(shown, {12, top}, font, red);
}

void OverlayView::draw_caption(ax::Canvas& canvas, ax::Size bounds, const std::string& text) {
  log_.write("debug: OverlayView drawing caption: '" + text + "'\n");
  canvas.fill_rounded_rect({{1, 1}, {bounds.width - 2, bounds.height - 2}}, 8, caption_background);
  if (text.empty()) {
    log_.write("debug: OverlayView no caption text to draw.\n");
    return;
  }
  ax::Canvas::Font font{caption_font_size, true};
  ax::Rect area{{padding, padding}, {bounds.width - 2 * padding, bounds.height - 2 * padding}};
  ax::Size measured = canvas.measure_text(text, font);
  if (measured.width > area.size.width && area.size.width > 0)
    log_.write("warning: Caption text '" + text + "' (" + fmt(measured.width) +
               ") wider than available " + fmt(area.size.width) + ", may clip.\n");
  if (measured.height > area.size.height)
    log_.write("warning: Caption text '" + text + "' (" + fmt(measured.height) +
               ") taller than available " + fmt(area.size.height) + ", may clip.\n");
  // Centred both ways; the vertical centring reads the same from the top as from the bottom.
  ax::Rect rect{{area.origin.x, area.origin.y + (area.size.height - measured.height) / 2},
                {area.size.width, measured.height}};
  log_.write("debug: OverlayView drawing caption text '" + text + "' in rect " + rect_text(rect) +
             "\n");
  canvas.draw_text(text, rect.origin, font, caption_text, rect.size.width);
}

std::optional<ax::Point> get_main_screen_center(FeedbackTarget t) {
  auto s = t.overlays.main_screen_size();
  if (!s) {
    t.log.write("error: could not get main screen.\n");
    return std::nullopt;
  }
  return ax::Point{s->width / 2, s->height / 2};
}

ax::OverlayWindow create_overlay_window(FeedbackTarget t, ax::Rect frame, double screen_height,
                                        const FeedbackType& type) {
  t.log.write("debug: Creating overlay window with frame: " + rect_text(frame) +
              ", type: " + describe(type) + "\n");
  ax::OverlayWindow w;
  // Back from the bottom-left frame to screen points from the top left.
  w.frame = {{frame.origin.x, screen_height - frame.origin.y - frame.size.height}, frame.size};
  w.kind = std::holds_alternative<FeedbackBox>(type)       ? ax::OverlayKind::box
           : std::holds_alternative<FeedbackCaption>(type) ? ax::OverlayKind::caption
                                                           : ax::OverlayKind::circle;
  auto view = std::make_shared<OverlayView>(t.log, type);
  w.draw = [view](ax::Canvas& canvas, ax::Size bounds) { view->draw(canvas, bounds); };
  return w;
}

void draw_highlight_boxes(FeedbackTarget t, const std::vector<ElementData>& elements,
                          double duration) {
  t.log.write("info: drawHighlightBoxes called for " + std::to_string(elements.size()) +
              " elements, duration " + fmt(duration) + "s.\n");
  std::vector<ElementData> kept;
  for (const auto& e : elements)
    if (e.x && e.y && e.width && e.height && *e.width > 0 && *e.height > 0) kept.push_back(e);
  if (kept.empty()) {
    t.log.write("info: No elements with valid geometry provided to highlight.\n");
    return;
  }
  t.log.write("info: Filtered down to " + std::to_string(kept.size()) +
              " elements with valid geometry to highlight.\n");
  t.overlays.post([t, kept = std::move(kept), duration] {
    t.log.write("info: [Main Thread] Creating " + std::to_string(kept.size()) +
                " overlay windows...\n");
    double h = screen_height(t);
    if (h == 0)
      t.log.write(
          "warning: [Main Thread] Could not get main screen height, coordinates might be "
          "incorrect.\n");
    else
      t.log.write("debug: [Main Thread] Main screen height for coordinate conversion: " + fmt(h) +
                  "\n");
    for (const auto& e : kept) {
      std::string label = e.text && !e.text->empty() ? *e.text : e.role;
      ax::Rect frame{{*e.x, h - *e.y - *e.height}, {*e.width, *e.height}};
      ax::OverlayWindow w = create_overlay_window(t, frame, h, FeedbackBox{label});
      w.lifetime = lifetime_of(duration);
      t.overlays.show(std::move(w));
    }
    t.log.write("info: [Main Thread] Displayed " + std::to_string(kept.size()) +
                " overlays. They will close after " + fmt(std::max(duration, 0.0)) + "s.\n");
  });
  t.log.write("info: drawHighlightBoxes finished synchronous part, dispatched UI updates.\n");
}

void show_visual_feedback(FeedbackTarget t, ax::Point point, const FeedbackType& type,
                          ax::Size size, double duration) {
  if (!t.overlays.on_owner_thread()) {
    t.log.write("warning: showVisualFeedback called off main thread, dispatching. Point: " +
                format_point(point.x, point.y) + ", Type: " + describe(type) + "\n");
    t.overlays.post(
        [t, point, type, size, duration] { show_visual_feedback(t, point, type, size, duration); });
    return;
  }
  show_now(t, point, type, size, duration);
}

InputResult click_mouse_and_visualize(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                      double d) {
  return pointer_and_circle(
      p, t,
      "log: simulating left click AND visualize at: " + format_point(point.x, point.y) +
          ", duration: " + fmt(d) + "s\n",
      click_mouse, point, d, "log: left click simulation and visualization dispatched.\n");
}

InputResult double_click_mouse_and_visualize(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                             double d) {
  return pointer_and_circle(
      p, t,
      "log: simulating double-click AND visualize at: " + format_point(point.x, point.y) +
          ", duration: " + fmt(d) + "s\n",
      double_click_mouse, point, d, "log: double-click simulation and visualization dispatched.\n");
}

InputResult right_click_mouse_and_visualize(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                            double d) {
  return pointer_and_circle(
      p, t,
      "log: simulating right-click AND visualize at: " + format_point(point.x, point.y) +
          ", duration: " + fmt(d) + "s\n",
      right_click_mouse, point, d, "log: right-click simulation and visualization dispatched.\n");
}

InputResult move_mouse_and_visualize(ax::Platform& p, FeedbackTarget t, ax::Point to, double d) {
  return pointer_and_circle(p, t,
                            "log: moving mouse AND visualize to: " + format_point(to.x, to.y) +
                                ", duration: " + fmt(d) + "s\n",
                            move_mouse, to, d,
                            "log: mouse move simulation and visualization dispatched.\n");
}

InputResult scroll_wheel_and_visualize(ax::Platform& p, FeedbackTarget t, ax::Point point,
                                       std::int32_t delta_y, std::int32_t delta_x, double d) {
  return input_then_feedback(
      t,
      "log: simulating scroll wheel AND visualize at: " + format_point(point.x, point.y) +
          ", deltaY: " + std::to_string(delta_y) + ", deltaX: " + std::to_string(delta_x) +
          ", duration: " + fmt(d) + "s\n",
      [&] { return scroll_wheel(p, point, delta_y, delta_x); },
      [t, point, d] {
        show_visual_feedback(t, point, FeedbackCircle{}, {30, 30}, d);
      },
      "log: scroll wheel simulation and visualization dispatched.\n");
}

InputResult press_key_and_visualize(ax::Platform& p, FeedbackTarget t, std::uint16_t key_code,
                                    std::uint64_t flags, double d) {
  return input_then_feedback(
      t,
      "log: simulating key press (code: " + std::to_string(key_code) +
          ", flags: " + std::to_string(flags) +
          ") AND visualizing caption '[KEY PRESS]', duration: " + fmt(d) + "s\n",
      [&] { return press_key(p, key_code, flags); },
      centre_caption(t, "[KEY PRESS]", {250, 80}, d,
                     "log: [Main Thread] Displaying key press caption at screen center: ",
                     "warning: [Main Thread] could not get main screen center for key press "
                     "caption visualization.\n"),
      "log: key press simulation complete, caption visualization dispatched.\n");
}

InputResult write_text_and_visualize(ax::Platform& p, FeedbackTarget t, const std::string& text,
                                     std::optional<double> duration) {
  double d = duration ? *duration : write_text_caption_duration(text);
  return input_then_feedback(
      t,
      "log: simulating text writing AND visualizing caption: \"" + text +
          "\", duration: " + fmt(d) + "s\n",
      [&] { return write_text(p, text); },
      centre_caption(t, text, {450, 100}, d,
                     "log: [Main Thread] Displaying text writing caption at screen center: ",
                     "warning: [Main Thread] could not get main screen center for text writing "
                     "caption visualization.\n"),
      "log: text writing simulation complete, caption visualization dispatched.\n");
}

}  // namespace ulmio::axolin
