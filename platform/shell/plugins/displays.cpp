/*
 * Reports the monitors of the default GDK display, asked afresh on each call and converted from
 * application pixels to device pixels. Without a display connection, both queries return an error.
 */
#include "shell/displays.h"

#include <gtk/gtk.h>

namespace shell {
namespace {

DisplayInfo from_gdk(GdkMonitor* m) {
  GdkRectangle g{}, w{};
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &w);
  const int s = gdk_monitor_get_scale_factor(m);
  // GDK gives unscaled units: a monitor 1920 wide at scale 2 becomes 3840, and its origin and work
  // area are multiplied likewise.
  return {g.x * s, g.y * s,     g.width * s,  g.height * s,          w.x * s,
          w.y * s, w.width * s, w.height * s, static_cast<double>(s)};
}

std::expected<GdkDisplay*, std::string> display() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return std::unexpected(std::string("no display connection"));
  return d;
}

}  // namespace

std::expected<std::vector<DisplayInfo>, std::string> available_displays() {
  auto d = display();
  if (!d) return std::unexpected(d.error());
  const int count = gdk_display_get_n_monitors(*d);
  std::vector<DisplayInfo> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out.push_back(from_gdk(gdk_display_get_monitor(*d, i)));
  }
  return out;
}

std::expected<std::optional<DisplayInfo>, std::string> primary_display() {
  auto d = display();
  if (!d) return std::unexpected(d.error());
  GdkMonitor* m = gdk_display_get_primary_monitor(*d);
  // Having no primary monitor is a success with an empty optional, not an error.
  if (!m) return std::optional<DisplayInfo>{};
  return std::optional<DisplayInfo>{from_gdk(m)};
}

}  // namespace shell
