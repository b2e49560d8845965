#pragma once
// Overlays for tests without a display: windows are recorded with what they draw, queued jobs
// run when time passes on the virtual clock.
#include <deque>
#include <string>
#include <vector>

#include "ax/fake.h"
#include "ax/overlays.h"

namespace ulmio::ax::fake {

// A canvas that records every drawing call as one line of text; a character measures
// `char_width` × font size ÷ 10 wide and the font size high.
class RecordingCanvas final : public Canvas {
 public:
  Size measure_text(const std::string& text, const Font& font) override;
  void stroke_rect(const Rect& rect, double line_width, const Colour& colour) override;
  void fill_rounded_rect(const Rect& rect, double radius, const Colour& colour) override;
  void fill_circle(Point centre, double radius, const Colour& colour) override;
  void draw_text(const std::string& text, Point at, const Font& font, const Colour& colour,
                 std::optional<double> centred_in_width) override;
  double char_width = 6;
  std::vector<std::string> calls;
};

class FakeOverlays final : public Overlays {
 public:
  explicit FakeOverlays(VirtualClock& clock) : clock_(clock) {}

  std::optional<Size> screen = Size{1920, 1080};
  bool owner_thread = true;

  struct Shown {
    OverlayWindow window;
    Clock::TimePoint at;
    std::vector<std::string> drawing;  // the canvas calls of its first drawing
    bool retired = false;
  };
  std::vector<Shown> shown;
  std::size_t jobs_run = 0;
  std::size_t queued() const { return jobs_.size(); }
  // Windows still on screen.
  std::size_t on_screen() const;

  std::optional<Size> main_screen_size() override { return screen; }
  bool on_owner_thread() override { return owner_thread; }
  void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
  void show(OverlayWindow window) override;
  void run_for(Clock::Duration duration) override;
  void run_until_settled(Clock::Duration limit) override;

 private:
  void run_jobs();
  void retire();
  VirtualClock& clock_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace ulmio::ax::fake
