#include "xdg/launch.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/glib_ptr.h"
#include "base/launch_context.h"
#include "base/unique_fd.h"

namespace xdg {
namespace {

struct DevNull {
  base::UniqueFd in{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  base::UniqueFd out{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  bool ok() const { return in.get() >= 0 && out.get() >= 0; }
};

// Runs in the started program before exec: its own session, away from our terminal and signals.
void start_new_session(gpointer) { ::setsid(); }

void record_pid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<int*>(data) = pid; }

// Workaround: without a session bus, GIO starts one of its own (dbus-launch) only to announce
// a launch, and that daemon outlives us. Point GIO at an address it cannot use, and give the
// program the environment it would have had. Can go when GIO stops auto-launching buses.
void keep_gio_from_starting_a_session_bus(GAppLaunchContext* context) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
}

std::string message_of(GError* raw, const char* fallback) {
  glib::ErrorPtr error(raw);
  return error ? std::string(error->message) : std::string(fallback);
}

}  // namespace

std::expected<int, std::string> launch_entry(const std::string& entry_file) {
  auto info = glib::ObjectPtr<GDesktopAppInfo>::adopt(
      g_desktop_app_info_new_from_filename(entry_file.c_str()));
  if (!info) return std::unexpected("cannot read the desktop entry " + entry_file);
  DevNull null;
  if (!null.ok()) return std::unexpected(std::string(std::strerror(errno)));
  auto context = glib::user_launch_context();
  keep_gio_from_starting_a_session_bus(context.get());
  int pid = 0;
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program through an intermediate child,
  // so it never becomes our zombie; the pid reported is still the program's.
  const gboolean ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
      info.get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH, start_new_session, nullptr,
      record_pid, &pid, null.in.get(), null.out.get(), null.out.get(), &error);
  if (!ok) return std::unexpected(message_of(error, "the launch failed"));
  return pid;
}

std::expected<int, std::string> launch_program(const std::string& path) {
  DevNull null;
  if (!null.ok()) return std::unexpected(std::string(std::strerror(errno)));
  std::string program = path;
  gchar* argv[] = {program.data(), nullptr};
  gchar** envp = g_get_environ();
  for (const auto& name : base::own_process_variables()) {
    envp = g_environ_unsetenv(envp, name.c_str());
  }
  const std::unique_ptr<gchar*, decltype(&g_strfreev)> env_owner(envp, &g_strfreev);
  GPid child = 0;
  GError* error = nullptr;
  const gboolean ok =
      g_spawn_async_with_fds(nullptr, argv, envp, G_SPAWN_DEFAULT, start_new_session, nullptr,
                             &child, null.in.get(), null.out.get(), null.out.get(), &error);
  if (!ok) return std::unexpected(message_of(error, "the launch failed"));
  return static_cast<int>(child);
}

}  // namespace xdg
