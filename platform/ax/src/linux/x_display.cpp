#include "x_display.h"

#include "xdg/ewmh.h"

namespace ulmio::ax::x11 {
namespace {

// A window can vanish between listing and reading it; such errors only mean "no value".
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A lost connection to the X server would end the process from inside Xlib, before the run
// could report anything; instead the display is marked lost and later calls see no display.
int quiet_io_error(Display*) { return 0; }
void mark_lost(Display*, void* data) { *static_cast<bool*>(data) = true; }

}  // namespace

XDisplay::~XDisplay() {
  // A connection whose server went away is left as Xlib left it, not closed.
  if (display_ && lost_) (void)display_->release();
}

Display* XDisplay::get() {
  if (!display_) {
    XSetErrorHandler(ignore_x_errors);
    XSetIOErrorHandler(quiet_io_error);
    display_ = xlib::open_display();
    if (*display_) XSetIOErrorExitHandler(display_->get(), mark_lost, &lost_);
  }
  return lost_ ? nullptr : display_->get();
}

Atom XDisplay::atom(const char* name) { return XInternAtom(get(), name, False); }

std::vector<Window> XDisplay::client_windows() {
  Display* d = get();
  if (!d) return {};
  return xdg::ewmh::managed_windows(d);
}

std::optional<int> XDisplay::window_pid(Window w) {
  Display* d = get();
  if (!d) return std::nullopt;
  return xdg::ewmh::window_pid(d, w);
}

std::optional<Window> XDisplay::active_window() {
  Display* d = get();
  if (!d) return std::nullopt;
  return xdg::ewmh::active_window(d);
}

std::optional<std::string> XDisplay::window_class(Window w) {
  Display* d = get();
  if (!d) return std::nullopt;
  auto hint = xdg::ewmh::window_class(d, w);
  if (!hint || hint->res_class.empty()) return std::nullopt;
  return hint->res_class;
}

bool XDisplay::window_manager_running() {
  Display* d = get();
  if (!d) return false;
  return xdg::ewmh::window_manager_running(d);
}

}  // namespace ulmio::ax::x11
