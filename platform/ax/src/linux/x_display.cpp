#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace ulmio::ax::x11 {
namespace {

// A window can vanish between listing and reading it; such errors only mean "no value".
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A lost connection to the X server would end the process from inside Xlib, before the run
// could report anything; instead the display is marked lost and later calls see no display.
int quiet_io_error(Display*) { return 0; }
void mark_lost(Display*, void* data) { *static_cast<bool*>(data) = true; }

struct XFreeDeleter {
  void operator()(unsigned char* p) const {
    if (p) XFree(p);
  }
};

// Reads a 32-bit-format property as longs.
std::vector<unsigned long> read_longs(Display* d, Window w, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual_type, &format, &count, &after, &raw) !=
      Success) {
    return {};
  }
  std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
  if (!raw || format != 32) return {};
  auto* values = reinterpret_cast<unsigned long*>(raw);
  return std::vector<unsigned long>(values, values + count);
}

}  // namespace

XDisplay::~XDisplay() {
  if (display_ && *display_ && !lost_) XCloseDisplay(*display_);
}

Display* XDisplay::get() {
  if (!display_) {
    XSetErrorHandler(ignore_x_errors);
    XSetIOErrorHandler(quiet_io_error);
    display_ = XOpenDisplay(nullptr);
    if (*display_) XSetIOErrorExitHandler(*display_, mark_lost, &lost_);
  }
  return lost_ ? nullptr : *display_;
}

Atom XDisplay::atom(const char* name) { return XInternAtom(get(), name, False); }

std::vector<Window> XDisplay::client_windows() {
  Display* d = get();
  if (!d) return {};
  auto list = read_longs(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"), XA_WINDOW);
  return std::vector<Window>(list.begin(), list.end());
}

std::optional<int> XDisplay::window_pid(Window w) {
  Display* d = get();
  if (!d) return std::nullopt;
  auto v = read_longs(d, w, atom("_NET_WM_PID"), XA_CARDINAL);
  if (v.empty()) return std::nullopt;
  return int(v[0]);
}

std::optional<Window> XDisplay::active_window() {
  Display* d = get();
  if (!d) return std::nullopt;
  auto v = read_longs(d, DefaultRootWindow(d), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
  if (!v.empty() && v[0] != None) return Window(v[0]);
  return std::nullopt;
}

std::optional<std::string> XDisplay::window_class(Window w) {
  Display* d = get();
  if (!d) return std::nullopt;
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return std::nullopt;
  std::optional<std::string> out;
  if (hint.res_class) out = hint.res_class;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

bool XDisplay::window_manager_running() {
  Display* d = get();
  if (!d) return false;
  return !read_longs(d, DefaultRootWindow(d), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
}

}  // namespace ulmio::ax::x11
