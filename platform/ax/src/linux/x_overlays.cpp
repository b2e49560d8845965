// Overlays as X11 windows: override-redirect (the window manager leaves them alone and keeps
// them above), drawn once with cairo into an image, shaped to the pixels they draw and with an
// empty input region, so that clicks pass through to the window beneath.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ax/overlays.h"
#include "base/cairo_ptr.h"
#include "base/x11_ptr.h"

namespace ulmio::ax {
namespace {

using steady = std::chrono::steady_clock;

using cairo::ContextPtr;
using cairo::SurfacePtr;

// Draws on a borrowed cairo context, which must outlive the canvas. Each drawing call sets its own
// colour, and the text calls their own font, so none relies on what an earlier call left selected.
class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  Size measure_text(const std::string& text, const Font& font) override {
    select(font);
    cairo_text_extents_t te;
    cairo_font_extents_t fe;
    cairo_text_extents(cr_, text.c_str(), &te);
    cairo_font_extents(cr_, &fe);
    // The width is the advance, so trailing spaces count; the height depends on the font alone,
    // not on the letters in the text.
    return {te.x_advance, fe.ascent + fe.descent};
  }
  // The line is centred on the edge of the rectangle: at width 4, two units fall outside it and
  // are cut off where the image ends.
  void stroke_rect(const Rect& r, double line_width, const Colour& c) override {
    colour(c);
    cairo_set_line_width(cr_, line_width);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_stroke(cr_);
  }
  void fill_rounded_rect(const Rect& r, double radius, const Colour& c) override {
    colour(c);
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // A 40 by 10 box with radius 8 gets radius 5, which makes its ends half circles; a negative
    // radius becomes 0.
    radius = std::max(0.0, std::min({radius, w / 2, h / 2}));
    // draw_text leaves a current point behind, and without a new sub-path a line from there would
    // become part of the shape. The four arcs run clockwise from the top right, and cairo joins
    // them with the straight edges.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    cairo_fill(cr_);
  }
  void fill_circle(Point centre, double radius, const Colour& c) override {
    colour(c);
    cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  void draw_text(const std::string& text, Point at, const Font& font, const Colour& c,
                 std::optional<double> centred_in_width) override {
    select(font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr_, &fe);
    double x = at.x;
    if (centred_in_width) {
      cairo_text_extents_t te;
      cairo_text_extents(cr_, text.c_str(), &te);
      // With 100 units to fill and an advance of 60, the text moves right by 20; text that is too
      // wide sticks out equally on both sides.
      x += (*centred_in_width - te.x_advance) / 2;
    }
    colour(c);
    // The caller gives the top of the text but cairo places the baseline, hence the added ascent.
    cairo_move_to(cr_, x, at.y + fe.ascent);
    cairo_show_text(cr_, text.c_str());
  }

 private:
  // Shared by measuring and drawing, so both use the same face and size. This cairo call knows
  // only normal and bold, so medium is drawn bold.
  void select(const Font& f) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           f.medium ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, f.size);
  }
  void colour(const Colour& c) { cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha); }
  cairo_t* cr_;
};

// Holds its own X connection and the windows on it. post() touches only the locked queue and the
// wake pipe, so other threads may call it; windows_ has no lock and belongs to the thread that
// shows overlays and runs the loop. Without a display, jobs and deadlines still work but no window
// appears.
class X11Overlays final : public Overlays {
 public:
  X11Overlays() : owner_(std::this_thread::get_id()) {
    // Non-blocking, because run_jobs reads until the pipe is empty and post must not stall on a
    // full one. If the pipe can't be made, both ends stay -1, poll ignores them and the loop
    // notices new jobs when its wait times out.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    connection_ = xlib::open_display();
    display_ = connection_.get();
    int event_base = 0, error_base = 0;
    shape_ = display_ && XShapeQueryExtension(display_, &event_base, &error_base);
  }
  ~X11Overlays() override {
    if (display_) {
      for (auto& w : windows_) XDestroyWindow(display_, w.id);
      connection_.reset();
    }
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }
  X11Overlays(const X11Overlays&) = delete;
  X11Overlays& operator=(const X11Overlays&) = delete;

  std::optional<Size> main_screen_size() override {
    if (!display_) return std::nullopt;
    int screen = DefaultScreen(display_);
    return Size{double(DisplayWidth(display_, screen)), double(DisplayHeight(display_, screen))};
  }
  bool on_owner_thread() override { return std::this_thread::get_id() == owner_; }
  void post(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    if (wake_[1] >= 0) [[maybe_unused]]
      auto n = write(wake_[1], "x", 1);
  }
  void show(OverlayWindow window) override;
  // run_for lasts the whole duration even with nothing on screen; run_until_settled ends early
  // once no window has an expiry pending and no job is queued.
  void run_for(Clock::Duration duration) override { run(steady::now() + duration, false); }
  void run_until_settled(Clock::Duration limit) override { run(steady::now() + limit, true); }

 private:
  // The image is kept so that the window can be repainted on Expose; without `until` the window
  // stays until the owner is destroyed.
  struct Shown {
    Window id = 0;
    SurfacePtr image;
    std::optional<steady::time_point> until;
  };
  void run(steady::time_point deadline, bool until_settled);
  bool run_jobs();
  void handle_events();
  void retire(steady::time_point now);
  void paint(const Shown& w);

  std::thread::id owner_;
  xlib::DisplayPtr connection_;
  Display* display_ = nullptr;  // connection_'s, borrowed
  bool shape_ = false;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  std::vector<Shown> windows_;
};

void X11Overlays::show(OverlayWindow window) {
  // X refuses windows of zero width or height, so each side is at least one pixel.
  int w = std::max(1, int(std::lround(window.frame.size.width)));
  int h = std::max(1, int(std::lround(window.frame.size.height)));
  SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  {
    ContextPtr cr(cairo_create(image.get()));
    CairoCanvas canvas(cr.get());
    if (window.draw) window.draw(canvas, window.frame.size);
  }
  // Cairo must finish its drawing before the pixels are read directly below.
  cairo_surface_flush(image.get());
  std::optional<steady::time_point> until;
  if (window.lifetime) until = steady::now() + *window.lifetime;
  if (!display_) return;

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  // Without this mask the server would send no Expose events and handle_events could never
  // repaint.
  attrs.event_mask = ExposureMask;
  Window id = XCreateWindow(
      display_, DefaultRootWindow(display_), int(std::lround(window.frame.origin.x)),
      int(std::lround(window.frame.origin.y)), unsigned(w), unsigned(h), 0, CopyFromParent,
      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
  const char* name = window.kind == OverlayKind::box       ? "ulmio overlay box"
                     : window.kind == OverlayKind::caption ? "ulmio overlay caption"
                                                           : "ulmio overlay circle";
  XStoreName(display_, id, name);
  XClassHint hint{const_cast<char*>("ulmio-overlay"), const_cast<char*>("UlmioOverlay")};
  XSetClassHint(display_, id, &hint);
  if (shape_) {
    // The window covers only the pixels drawn.
    int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* px = cairo_image_surface_get_data(image.get());
    // Bitmap rows are padded to whole bytes, lowest bit leftmost: a width of 11 needs 2 bytes, and
    // x = 10 is bit 2 of byte 1. Any non-zero alpha, the top byte of the pixel, counts as drawn.
    int row_bytes = (w + 7) / 8;
    std::vector<char> bits(std::size_t(row_bytes * h), 0);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(px + std::ptrdiff_t(y) * stride);
      for (int x = 0; x < w; ++x)
        if (row[x] >> 24)
          bits[std::size_t(y) * std::size_t(row_bytes) + std::size_t(x / 8)] |= char(1 << (x % 8));
    }
    Pixmap mask = XCreateBitmapFromData(display_, id, bits.data(), unsigned(w), unsigned(h));
    XShapeCombineMask(display_, id, ShapeBounding, 0, 0, mask, ShapeSet);
    // The server has turned the mask into a region by now, so the pixmap is no longer needed.
    XFreePixmap(display_, mask);
    // An empty input region: pointer events go to whatever lies beneath.
    XShapeCombineRectangles(display_, id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  }
  // Mapped only after shaping, so the full rectangle never shows.
  XMapRaised(display_, id);
  windows_.push_back({id, std::move(image), until});
  paint(windows_.back());
  XFlush(display_);
}

void X11Overlays::paint(const Shown& w) {
  if (!display_) return;
  int width = cairo_image_surface_get_width(w.image.get()),
      height = cairo_image_surface_get_height(w.image.get());
  // The default visual fits because the window copied its visual from the root window.
  SurfacePtr target(cairo_xlib_surface_create(
      display_, w.id, DefaultVisual(display_, DefaultScreen(display_)), width, height));
  ContextPtr cr(cairo_create(target.get()));
  cairo_set_source_surface(cr.get(), w.image.get(), 0, 0);
  cairo_paint(cr.get());
  cairo_surface_flush(target.get());
}

bool X11Overlays::run_jobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole queue lets jobs run without the lock, so a job may itself call post; what
    // it posts waits for the next pass.
    jobs.swap(jobs_);
  }
  if (wake_[0] >= 0) {
    char buf[64];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
  }
  for (auto& job : jobs) job();
  return !jobs.empty();
}

void X11Overlays::handle_events() {
  if (!display_) return;
  while (XPending(display_) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    // Expose events come in a series that counts down to 0, and each repaint covers the whole
    // window, so only the last one needs an answer.
    if (e.type != Expose || e.xexpose.count != 0) continue;
    for (const auto& w : windows_)
      if (w.id == e.xexpose.window) paint(w);
  }
}

void X11Overlays::retire(steady::time_point now) {
  std::erase_if(windows_, [&](const Shown& w) {
    if (!w.until || now < *w.until) return false;
    if (display_) XDestroyWindow(display_, w.id);
    return true;
  });
  if (display_) XFlush(display_);
}

// Each pass runs jobs first, since they may show windows, then repaints, then removes expired
// windows. The deadline is tested after that, so even a zero duration does one full pass.
void X11Overlays::run(steady::time_point deadline, bool until_settled) {
  for (;;) {
    run_jobs();
    handle_events();
    auto now = steady::now();
    retire(now);
    if (now >= deadline) return;
    std::optional<steady::time_point> next;
    for (const auto& w : windows_)
      if (w.until && (!next || *w.until < *next)) next = w.until;
    if (until_settled && !next) {
      std::lock_guard lock(mutex_);
      // A job may have been posted during this pass; it gets another round instead of being left
      // behind.
      if (jobs_.empty()) return;
      continue;
    }
    auto wake_at = next ? std::min(*next, deadline) : deadline;
    // poll doesn't send what Xlib has buffered, so requests would otherwise sit unsent during the
    // wait.
    if (display_) XFlush(display_);
    pollfd fds[2] = {{wake_[0], POLLIN, 0},
                     {display_ ? ConnectionNumber(display_) : -1, POLLIN, 0}};
    // Rounded up, so 0.4 ms waits 1 ms instead of spinning at 0. A time already past clamps to 0,
    // and long waits are split into rounds of at most a second.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake_at - steady::now()).count();
    poll(fds, 2, int(std::clamp<long long>(ms, 0, 1000)));
  }
}

}  // namespace

// The calling thread becomes the owner that on_owner_thread compares against.
std::unique_ptr<Overlays> make_x11_overlays() { return std::make_unique<X11Overlays>(); }

}  // namespace ulmio::ax
