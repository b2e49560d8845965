#pragma once
// The owner of an X display connection, for every module that speaks Xlib: one spelling of
// "this connection is ours and closes with its owner".
#include <X11/Xlib.h>

#include <memory>

namespace xlib {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// An open connection to an X server; null when none could be opened.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Connects to the display that $DISPLAY names.
inline DisplayPtr open_display() { return DisplayPtr(XOpenDisplay(nullptr)); }

}  // namespace xlib
