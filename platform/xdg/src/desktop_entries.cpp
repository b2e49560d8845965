/*
 * Turns GIO's view of desktop entries into plain structs and finds programs on disk. Each lookup
 * obtains a GIO object or list, holds it in an owning wrapper and copies its strings out through
 * describe, so results outlive the GIO objects. Failed lookups come back as nullopt, and no state
 * is kept between calls.
 */
#include "xdg/desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <filesystem>

#include "base/glib_ptr.h"

namespace xdg {
namespace {

// GIO returns null for an absent field, and building a std::string from null is undefined, so null
// becomes "".
std::string text(const char* s) { return s ? s : ""; }

// The initializers are positional, so their order must match the fields of DesktopEntry.
DesktopEntry describe(GDesktopAppInfo* info) {
  return DesktopEntry{
      text(g_app_info_get_id(G_APP_INFO(info))),
      text(g_app_info_get_name(G_APP_INFO(info))),
      text(g_app_info_get_executable(G_APP_INFO(info))),
      text(g_desktop_app_info_get_startup_wm_class(info)),
      text(g_desktop_app_info_get_filename(info)),
  };
}

}  // namespace

std::vector<DesktopEntry> installed_entries() {
  std::vector<DesktopEntry> out;
  glib::ObjectListPtr all(g_app_info_get_all());
  for (GList* l = all.get(); l; l = l->next) {
    // GIO lists its entries as the general GAppInfo interface; the desktop-specific getters need
    // this type check first.
    if (G_IS_DESKTOP_APP_INFO(l->data)) out.push_back(describe(G_DESKTOP_APP_INFO(l->data)));
  }
  return out;
}

std::optional<DesktopEntry> entry_from_file(const std::string& path) {
  auto info =
      glib::ObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info) return std::nullopt;
  return describe(info.get());
}

std::optional<DesktopEntry> entry_by_id(const std::string& id) {
  auto info = glib::ObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new(id.c_str()));
  if (!info) return std::nullopt;
  return describe(info.get());
}

std::string bare_desktop_id(std::string_view id) {
  if (auto slash = id.rfind('/'); slash != std::string_view::npos) id.remove_prefix(slash + 1);
  // The suffix is 8 characters long: "/x/a.desktop" is first cut to "a.desktop", then to "a".
  if (id.ends_with(".desktop")) id.remove_suffix(8);
  return std::string(id);
}

std::optional<std::string> find_program(const std::string& program) {
  glib::StrPtr found(g_find_program_in_path(program.c_str()));
  if (!found) return std::nullopt;
  return std::string(found.get());
}

std::optional<std::string> resolve_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  auto found = find_program(program);
  if (!found) return std::nullopt;
  // With an error code, canonical reports a file that vanished or a broken link here instead of
  // throwing.
  std::error_code ec;
  auto real = std::filesystem::canonical(*found, ec);
  if (ec) return std::nullopt;
  return real.string();
}

}  // namespace xdg
