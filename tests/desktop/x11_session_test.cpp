/*
 * Checks, for pairs of display settings, when x11_missing_reason returns a reason for refusing to
 * run and that its text names both X11 and Wayland.
 */
#include "desktop/x11_session.h"

#include <gtest/gtest.h>

namespace {

TEST(X11Session, OnlyAWaylandSessionWithoutAnXDisplayIsRefused) {
  // Null stands for an unset variable. An empty string must count the same: an empty display is no
  // display, and an empty Wayland name is no Wayland session.
  struct Case {
    const char* display;
    const char* wayland;
    bool refused;
  };
  const Case cases[] = {
      {":0", nullptr, false},       {":0", "wayland-0", false},  // X11, or Wayland with XWayland
      {nullptr, "wayland-0", true}, {"", "wayland-0", true},     // Wayland only
      {nullptr, nullptr, false},    {nullptr, "", false},        // no session: X says so itself
  };
  for (const auto& c : cases) {
    const auto reason = desktop::x11_missing_reason(c.display, c.wayland);
    EXPECT_EQ(reason.has_value(), c.refused)
        << (c.display ? c.display : "(unset)") << " / " << (c.wayland ? c.wayland : "(unset)");
    if (reason) {
      EXPECT_NE(reason->find("needs X11"), std::string::npos);
      EXPECT_NE(reason->find("Wayland"), std::string::npos);
    }
  }
}

}  // namespace
