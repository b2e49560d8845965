/*
 * Reads window properties to find application windows and sends client messages to activate or
 * close them. Most queries go through long_property, and window_manager_running decides whether
 * activate and request_close go through the manager or act on the window directly. No function
 * here installs an XErrorTrap, so a caller whose windows may vanish holds one around the calls;
 * Xlib's default error handler would end the process.
 */
#include "xdg/ewmh.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace xdg::ewmh {
namespace {

struct XFreer {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Direct children in stacking order, bottom first; empty when the query fails or there are none.
std::vector<Window> children(Display* d, Window w) {
  Window root_ret = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> list;
  if (XQueryTree(d, w, &root_ret, &parent, &kids, &n) && kids) {
    list.assign(kids, kids + n);
    XFree(kids);
  }
  return list;
}

bool has_property(Display* d, Window w, Atom a) {
  int n = 0;
  std::unique_ptr<Atom, XFreer> props(XListProperties(d, w, &n));
  return props && std::find(props.get(), props.get() + n, a) != props.get() + n;
}

// False creates a missing atom, so a name the server has not seen still gives a usable one.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

}  // namespace

XErrorTrap::XErrorTrap(Display* d) : display_(d), previous_(XSetErrorHandler(ignore_x_error)) {}

XErrorTrap::~XErrorTrap() {
  // X errors arrive asynchronously. The round trip delivers those of requests made under the trap
  // while the ignoring handler is still installed; without it they would reach the previous one.
  XSync(display_, False);
  XSetErrorHandler(previous_);
}

std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  std::vector<unsigned long> out;
  // The length counts 32-bit units, so one call returns at most 4096 values; False leaves the
  // property in place.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                         &raw) != Success) {
    return out;
  }
  std::unique_ptr<unsigned char, XFreer> data(raw);
  // Success is also returned for an absent property or one of another type, so the actual type and
  // format decide.
  if (actual == type && format == 32 && data) {
    // Xlib hands over format 32 data as an array of C longs, 8 bytes each on 64-bit systems, so
    // reading it as 32-bit integers would split the values.
    const auto* values = reinterpret_cast<const unsigned long*>(data.get());
    out.assign(values, values + count);
  }
  return out;
}

bool window_manager_running(Display* d) {
  const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
  const auto on_root = long_property(d, DefaultRootWindow(d), check, XA_WINDOW);
  if (on_root.empty()) return false;
  // If the root names window 0x400001, that window must carry the same property with the value
  // 0x400001. A leftover root property whose window is gone yields an empty list here.
  const auto on_child = long_property(d, static_cast<Window>(on_root.front()), check, XA_WINDOW);
  return !on_child.empty() && on_child.front() == on_root.front();
}

std::vector<Window> managed_windows(Display* d) {
  const auto listed =
      long_property(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
  return {listed.begin(), listed.end()};
}

std::vector<Window> client_windows(Display* d) {
  std::vector<Window> out;
  if (window_manager_running(d)) out = managed_windows(d);
  const Atom wm_state = atom(d, "WM_STATE");
  for (Window top : children(d, DefaultRootWindow(d))) {
    // A top-level window with either property counts as a client itself, and its children are
    // skipped. Otherwise it may be a manager's frame, so its direct children are checked for
    // WM_STATE.
    if (has_property(d, top, wm_state) || has_property(d, top, XA_WM_CLASS)) {
      out.push_back(top);
      continue;
    }
    for (Window inner : children(d, top)) {
      if (has_property(d, inner, wm_state)) out.push_back(inner);
    }
  }
  // A managed window is often found in the tree as well. Sorting puts duplicates side by side for
  // unique, so the result is ordered by window id and not by age.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<int> window_pid(Display* d, Window w) {
  const auto pid = long_property(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
  if (pid.empty()) return std::nullopt;
  return static_cast<int>(pid.front());
}

std::optional<Window> active_window(Display* d) {
  const auto v = long_property(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
  // A manager may publish None when no window has the focus, which counts the same as a missing
  // property.
  if (v.empty() || v.front() == None) return std::nullopt;
  return static_cast<Window>(v.front());
}

std::optional<WindowClass> window_class(Display* d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return std::nullopt;
  WindowClass out;
  if (hint.res_name) out.res_name = hint.res_name;
  if (hint.res_class) out.res_class = hint.res_class;
  // Xlib allocates both strings separately, so each is freed after being copied.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

void activate(Display* d, Window w) {
  if (window_manager_running(d)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] =
        2;  // from a pager: window managers honour it without focus-stealing rules
    e.xclient.data.l[1] = CurrentTime;
    // The message goes to the root with the substructure masks because the window manager selects
    // those events there; w itself is only named inside it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
  } else {
    XMapRaised(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
  }
  // Nothing here waits for a reply, so without the flush the requests could stay in Xlib's output
  // buffer.
  XFlush(d);
}

bool request_close(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  const Atom net_close = atom(d, "_NET_CLOSE_WINDOW");
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.format = 32;
  // The manager closes what it manages; a window it has not taken yet is asked directly.
  if (window_manager_running(d)) {
    const auto supported = long_property(d, root, atom(d, "_NET_SUPPORTED"), XA_ATOM);
    const auto managed = managed_windows(d);
    // Both must hold: the manager advertises the message and lists this window. Otherwise the
    // request falls through to WM_DELETE_WINDOW.
    if (std::find(supported.begin(), supported.end(), net_close) != supported.end() &&
        std::find(managed.begin(), managed.end(), w) != managed.end()) {
      ev.xclient.window = w;
      ev.xclient.message_type = net_close;
      // Here the timestamp comes first and the source second, the reverse of the order in
      // activate.
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = 2;  // on behalf of the user
      XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      XFlush(d);
      // True means the request was sent; the window may still be open, for instance while its
      // program asks about unsaved work.
      return true;
    }
  }
  const Atom delete_window = atom(d, "WM_DELETE_WINDOW");
  Atom* list = nullptr;
  int n = 0;
  bool accepts_delete = false;
  if (XGetWMProtocols(d, w, &list, &n) && list) {
    accepts_delete = std::find(list, list + n, delete_window) != list + n;
    XFree(list);
  }
  if (!accepts_delete) return false;
  ev.xclient.window = w;
  ev.xclient.message_type = atom(d, "WM_PROTOCOLS");
  ev.xclient.data.l[0] = static_cast<long>(delete_window);
  ev.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the message to the client that created the window, whatever
  // events it selected.
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
  return true;
}

}  // namespace xdg::ewmh
