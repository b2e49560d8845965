#include "overlay_windows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// Windows come and go while the tree is read (another program's tooltip, an overlay that just
// ended): a request on a window that is gone is not an error here, it only skips that window.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::vector<ShownOverlay> overlays_on_screen() {
  std::vector<ShownOverlay> found;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return found;
  auto* previous_handler = XSetErrorHandler(ignore_x_errors);
  Window root_return, parent;
  Window* children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (!XGetWindowAttributes(d, children[i], &a) || !a.override_redirect ||
          a.map_state != IsViewable)
        continue;
      if (!XFetchName(d, children[i], &name) || !name) continue;
      std::string text = name;
      XFree(name);
      if (text.rfind("ulmio overlay", 0) == 0) found.push_back({text, a.x, a.y, a.width, a.height});
    }
    XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  XSetErrorHandler(previous_handler);
  return found;
}
