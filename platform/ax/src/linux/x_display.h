#pragma once
// The one X connection of a run, opened on first use.
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/x11_ptr.h"

namespace ulmio::ax::x11 {

class XDisplay {
 public:
  XDisplay() = default;
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Nullptr when no display can be opened.
  Display* get();
  Atom atom(const char* name);

  std::vector<Window> client_windows();
  std::optional<int> window_pid(Window w);
  std::optional<Window> active_window();
  std::optional<std::string> window_class(Window w);
  bool window_manager_running();

 private:
  std::optional<xlib::DisplayPtr> display_;  // opened on first use; null when it failed
  bool lost_ = false;
};

}  // namespace ulmio::ax::x11
