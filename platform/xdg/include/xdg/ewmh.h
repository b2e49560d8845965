#pragma once
// Window plumbing of an X11 desktop after EWMH and ICCCM: which windows the clients show,
// whose they are, and asking a window to come forward or to close.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace xdg::ewmh {

// Ignores the errors of windows that vanish while they are looked at, for its own lifetime
// (the handler is process-wide).
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_;
};

// A 32-bit property as longs; empty when absent or of another type.
std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type);

// A running EWMH window manager: the check window on the root names itself (properties left
// behind by one that has gone do not count).
bool window_manager_running(Display* d);

// The windows the window manager lists (_NET_CLIENT_LIST), oldest first.
std::vector<Window> managed_windows(Display* d);

// The windows of applications: those a running window manager lists and those found in the
// tree (top-level windows, and the children of frames), so an unmanaged window is found too.
std::vector<Window> client_windows(Display* d);

std::optional<int> window_pid(Display* d, Window w);  // _NET_WM_PID
std::optional<Window> active_window(Display* d);      // _NET_ACTIVE_WINDOW

struct WindowClass {
  std::string res_name;
  std::string res_class;
};
std::optional<WindowClass> window_class(Display* d, Window w);  // WM_CLASS

// Brings the window forward: through the window manager when one runs, else by raising and
// focusing it directly.
void activate(Display* d, Window w);

// Asks the window to close the way its window manager would: _NET_CLOSE_WINDOW for a window
// the manager handles, else WM_DELETE_WINDOW when the window takes it. False when neither
// applies.
bool request_close(Display* d, Window w);

}  // namespace xdg::ewmh
