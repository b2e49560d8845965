/*
 * Decides from two environment variables alone, without opening a display, whether to report X11
 * as missing.
 */
#include "desktop/x11_session.h"

#include <cstdlib>

namespace desktop {

std::optional<std::string> x11_missing_reason(const char* display, const char* wayland_display) {
  // Empty counts as unset; with both unset the answer is also nullopt, so nullopt does not prove a
  // display exists.
  if ((display && *display) || !wayland_display || !*wayland_display) return std::nullopt;
  return std::string(
      "desktop control needs X11, and this Wayland session has no X display (DISPLAY is not "
      "set): typing and clicking into other applications work in an X11 session, or on X11 "
      "applications while XWayland runs");
}

std::optional<std::string> x11_missing_reason() {
  return x11_missing_reason(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace desktop
