#pragma once
// Input synthesis (XTest) and window control reach applications only through an X display. In a
// Wayland session without XWayland there is none, and those actions fail at once with a reason
// the user can act on, instead of a lookup that finds nothing.
#include <optional>
#include <string>

namespace desktop {

// Why desktop control cannot act here: a reason in a Wayland session that names no X display,
// nothing otherwise (without any display the X calls themselves say so). Takes the values of
// DISPLAY and WAYLAND_DISPLAY (null when unset).
std::optional<std::string> x11_missing_reason(const char* display, const char* wayland_display);
// The same for this process's environment.
std::optional<std::string> x11_missing_reason();

}  // namespace desktop
