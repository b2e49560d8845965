/*
 * Stands in for a screen: drawing calls become lines of text, and windows are records with a
 * showing time. show draws a window once, at that moment, and keeps the resulting lines. Queued
 * jobs run inside the run calls, which then move the clock and mark expired windows as retired
 * without removing them from shown.
 */
#include "ax/fake_overlays.h"

#include <charconv>

namespace ulmio::ax::fake {
namespace {

std::string num(double v) {
  char buf[64];
  // Gives the shortest text that reads back as the same number: 2.0 becomes "2" and 0.5 stays
  // "0.5".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}
std::string rect_text(const Rect& r) {
  return "(" + num(r.origin.x) + "," + num(r.origin.y) + "," + num(r.size.width) + "," +
         num(r.size.height) + ")";
}
std::string colour_text(const Canvas::Colour& c) {
  return "rgba(" + num(c.red) + "," + num(c.green) + "," + num(c.blue) + "," + num(c.alpha) + ")";
}

}  // namespace

Size RecordingCanvas::measure_text(const std::string& text, const Font& font) {
  std::size_t chars = 0;
  // UTF-8 continuation bytes are skipped, so a two-byte "é" counts as one character.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  // char_width applies at size 10: three characters at size 20 measure six times char_width.
  return {double(chars) * char_width * font.size / 10, font.size};
}

void RecordingCanvas::stroke_rect(const Rect& rect, double line_width, const Colour& colour) {
  calls.push_back("stroke_rect " + rect_text(rect) + " " + num(line_width) + " " +
                  colour_text(colour));
}

void RecordingCanvas::fill_rounded_rect(const Rect& rect, double radius, const Colour& colour) {
  calls.push_back("fill_rounded_rect " + rect_text(rect) + " " + num(radius) + " " +
                  colour_text(colour));
}

void RecordingCanvas::fill_circle(Point centre, double radius, const Colour& colour) {
  calls.push_back("fill_circle (" + num(centre.x) + "," + num(centre.y) + ") " + num(radius) + " " +
                  colour_text(colour));
}

void RecordingCanvas::draw_text(const std::string& text, Point at, const Font& font,
                                const Colour& colour, std::optional<double> centred_in_width) {
  calls.push_back("draw_text \"" + text + "\" (" + num(at.x) + "," + num(at.y) + ") " +
                  num(font.size) + (font.medium ? " medium " : " ") + colour_text(colour) +
                  (centred_in_width ? " centred " + num(*centred_in_width) : ""));
}

std::size_t FakeOverlays::on_screen() const {
  std::size_t n = 0;
  for (const auto& s : shown) n += !s.retired;
  return n;
}

void FakeOverlays::show(OverlayWindow window) {
  RecordingCanvas canvas;
  if (window.draw) window.draw(canvas, window.frame.size);
  shown.push_back({std::move(window), clock_.now(), std::move(canvas.calls), false});
}

void FakeOverlays::run_jobs() {
  while (!jobs_.empty()) {
    // Taken off the queue before it runs, so the queue is consistent if the job adds another,
    // which this same loop then reaches.
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    ++jobs_run;
    job();
  }
}

void FakeOverlays::retire() {
  for (auto& s : shown)
    if (!s.retired && s.window.lifetime && clock_.now() >= s.at + *s.window.lifetime)
      s.retired = true;
}

void FakeOverlays::run_for(Clock::Duration duration) {
  // Jobs go first, so the wait counts towards the lifetime of windows they show.
  run_jobs();
  clock_.sleep(duration);
  retire();
}

void FakeOverlays::run_until_settled(Clock::Duration limit) {
  run_jobs();
  auto end = clock_.now() + limit;
  for (;;) {
    retire();
    std::optional<Clock::TimePoint> next;
    for (const auto& s : shown)
      if (!s.retired && s.window.lifetime) {
        auto t = s.at + *s.window.lifetime;
        if (!next || t < *next) next = t;
      }
    // The clock stays at the last retirement when the next one lies beyond the limit: with
    // lifetimes of 2 and 9 seconds and a limit of 5, it stops at 2.
    if (!next || *next > end) return;
    clock_.advance(*next - clock_.now());
  }
}

}  // namespace ulmio::ax::fake
