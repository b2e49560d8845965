#pragma once
// On-screen overlays: borderless windows above everything else that show what the helper does,
// and the run loop of the thread that owns them. Overlays never take input: a click on one goes
// to whatever lies beneath.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ax/clock.h"
#include "ax/types.h"

namespace ulmio::ax {

// What an overlay draws with, in its own coordinates (origin at the top left, points).
class Canvas {
 public:
  virtual ~Canvas() = default;
  struct Colour {
    double red = 0, green = 0, blue = 0, alpha = 1;
  };
  struct Font {
    double size = 10;
    bool medium = false;  // the medium weight, else regular
  };
  virtual Size measure_text(const std::string& text, const Font& font) = 0;
  virtual void stroke_rect(const Rect& rect, double line_width, const Colour& colour) = 0;
  virtual void fill_rounded_rect(const Rect& rect, double radius, const Colour& colour) = 0;
  virtual void fill_circle(Point centre, double radius, const Colour& colour) = 0;
  // Draws the text with its top left at `at`; centred within `width` when given.
  virtual void draw_text(const std::string& text, Point at, const Font& font, const Colour& colour,
                         std::optional<double> centred_in_width = std::nullopt) = 0;
};

enum class OverlayKind { box, caption, circle };

struct OverlayWindow {
  Rect frame;  // global screen points, top-left origin
  OverlayKind kind = OverlayKind::box;
  // Called whenever the window needs its content; bounds are (0, 0, width, height).
  std::function<void(Canvas&, Size bounds)> draw;
  // When the window leaves the screen, measured from its showing; nullopt: it stays until the
  // overlays end. A window manager without compositing has no fading, so the window simply goes
  // at the moment its fade-out would have ended.
  std::optional<Clock::Duration> lifetime;
};

class Overlays {
 public:
  virtual ~Overlays() = default;
  // The size of the main screen; nullopt when there is none.
  virtual std::optional<Size> main_screen_size() = 0;
  // True on the thread that owns the overlays (the one that made them).
  virtual bool on_owner_thread() = 0;
  // Queues a job for the owner thread; callable from any thread. Jobs run in order, inside
  // `run_for`, never inside the call that queued them.
  virtual void post(std::function<void()> job) = 0;
  // Shows a window at once; owner thread only.
  virtual void show(OverlayWindow window) = 0;
  // Lets time pass on the owner thread: runs queued jobs, draws and retires windows, and
  // returns after `duration`.
  virtual void run_for(Clock::Duration duration) = 0;
  // Runs until no job is queued and no window with a lifetime is left, or `limit` has passed.
  virtual void run_until_settled(Clock::Duration limit) = 0;
};

// Overlays on the X display of $DISPLAY, owned by the calling thread; a display that cannot be
// opened shows nothing (jobs still run).
std::unique_ptr<Overlays> make_x11_overlays();

}  // namespace ulmio::ax
