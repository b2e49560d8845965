/*
 * Asks GDK and GTK afresh on each call and keeps no state of its own. The monitor queries pick a
 * GdkMonitor and pass it through one conversion into a plain Monitor, which to_json can then
 * shape. GDK and GTK calls belong on the thread that runs the GTK main loop, so these functions do
 * too.
 */
#include "monitors.h"

#include <gtk/gtk.h>

#include "base/glib_ptr.h"

namespace shell::plugins::monitors {
namespace {

// GDK measures in application pixels, so positions and sizes are multiplied by the scale factor: x
// 1920 and width 1280 at factor 2 become 3840 and 2560. The GdkMonitor is only borrowed and must
// not be unreferenced here.
Monitor from_gdk(GdkMonitor* m) {
  Monitor out;
  GdkRectangle g{}, w{};
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &w);
  const int s = gdk_monitor_get_scale_factor(m);
  out.scale_factor = s;
  out.x = g.x * s;
  out.y = g.y * s;
  out.width = g.width * s;
  out.height = g.height * s;
  out.work_x = w.x * s;
  out.work_y = w.y * s;
  out.work_width = w.width * s;
  out.work_height = w.height * s;
  if (const char* model = gdk_monitor_get_model(m)) out.name = model;
  return out;
}

}  // namespace

std::vector<Monitor> all() {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return out;
  for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
    out.push_back(from_gdk(gdk_display_get_monitor(d, i)));
  }
  return out;
}

std::optional<Monitor> primary() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  // GDK may name no primary monitor; the first one then stands in.
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return std::nullopt;
  return from_gdk(m);
}

std::optional<Monitor> at_point(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return std::nullopt;
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  if (!m) return std::nullopt;
  return from_gdk(m);
}

std::optional<std::pair<int, int>> cursor_position() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return std::make_pair(x, y);
}

std::optional<std::string> theme() {
  if (!gdk_display_get_default()) return std::nullopt;
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return std::nullopt;
  gboolean dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &raw_name, nullptr);
  // g_object_get hands over a copy of the string, which the caller must free.
  const auto name = glib::StrPtr::adopt(raw_name);
  // Either sign is enough: a theme named "Adwaita-dark" gives "dark" even with the preference off.
  const bool dark_name = name && g_str_has_suffix(name.get(), "-dark");
  return (dark || dark_name) ? "dark" : "light";
}

Json to_json(const Monitor& m) {
  // A monitor without a model name gets null, not an empty string.
  return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
              {"position", {{"x", m.x}, {"y", m.y}}},
              {"size", {{"width", m.width}, {"height", m.height}}},
              {"workArea",
               {{"position", {{"x", m.work_x}, {"y", m.work_y}}},
                {"size", {{"width", m.work_width}, {"height", m.work_height}}}}},
              {"scaleFactor", m.scale_factor}};
}

}  // namespace shell::plugins::monitors
