#include "linux_workspace.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "glib_ptr.h"

namespace ulmio::ax::linux_ws {
namespace {

namespace fs = std::filesystem;

bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return false;
  // The state follows the parenthesised command name, which may itself hold ") ".
  auto close = content.rfind(')');
  return close != std::string::npos && close + 2 < content.size() && content[close + 2] != 'Z' &&
         content[close + 2] != 'X';
}

std::optional<std::string> read_link(const std::string& path) {
  std::error_code ec;
  auto target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::map<std::string, std::string> process_environment(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> env;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(start, end - start);
    if (auto eq = entry.find('='); eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    start = end + 1;
  }
  return env;
}

std::string process_comm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

glib::ObjectPtr<GDesktopAppInfo> entry_from_file(const std::string& path) {
  return glib::ObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(path.c_str()));
}

// The program a desktop entry runs, resolved to a real path.
std::optional<std::string> entry_executable(GDesktopAppInfo* info) {
  const char* exe = g_app_info_get_executable(G_APP_INFO(info));
  if (!exe || !*exe) return std::nullopt;
  glib::StrPtr found(g_find_program_in_path(exe));
  if (!found) return std::nullopt;
  std::error_code ec;
  auto real = fs::canonical(found.get(), ec);
  if (ec) return std::nullopt;
  return real.string();
}

std::vector<glib::ObjectPtr<GDesktopAppInfo>> all_entries() {
  std::vector<glib::ObjectPtr<GDesktopAppInfo>> out;
  GList* list = g_app_info_get_all();
  for (GList* l = list; l; l = l->next) {
    if (G_IS_DESKTOP_APP_INFO(l->data)) out.push_back(glib::ObjectPtr<GDesktopAppInfo>::ref(G_DESKTOP_APP_INFO(l->data)));
  }
  g_list_free_full(list, g_object_unref);
  return out;
}

void setsid_child(gpointer) { setsid(); }

// Workaround: without a session bus, GIO starts one of its own (dbus-launch) only to announce
// a launch, and that daemon outlives the run. Point GIO at an address it cannot use, and give
// the program the environment it would have had. Can go when GIO stops auto-launching buses.
void keep_gio_from_starting_a_session_bus(GAppLaunchContext* context) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
}

// Pid reported by GIO when it spawns the program.
void remember_pid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<int*>(data) = int(pid); }

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

std::string bare_desktop_id(std::string_view id) {
  if (auto slash = id.rfind('/'); slash != std::string_view::npos) id.remove_prefix(slash + 1);
  if (id.ends_with(".desktop")) id.remove_suffix(8);
  return std::string(id);
}

const std::vector<glib::ObjectPtr<GDesktopAppInfo>>& LinuxWorkspace::entries() {
  if (!entries_) entries_ = all_entries();
  return *entries_;
}

RunningApp LinuxWorkspace::describe(int pid, bool has_windows) {
  RunningApp app;
  app.pid = pid;
  app.regular = has_windows;
  app.executable_location = read_link("/proc/" + std::to_string(pid) + "/exe");
  auto env = process_environment(pid);
  // GIO marks the programs it starts with their entry; the mark is only ours when the pid matches.
  if (auto file = env.find("GIO_LAUNCHED_DESKTOP_FILE"); file != env.end()) {
    auto marked = env.find("GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (marked != env.end() && marked->second == std::to_string(pid)) app.bundle_location = file->second;
  }
  if (!app.bundle_location && app.executable_location) {
    for (const auto& entry : entries()) {
      if (entry_executable(entry.get()) == app.executable_location) {
        if (const char* f = g_desktop_app_info_get_filename(entry.get())) app.bundle_location = f;
        break;
      }
    }
  }
  if (app.bundle_location) {
    app.bundle_identifier = fs::path(*app.bundle_location).filename().string();
    if (auto entry = entry_from_file(*app.bundle_location)) app.localized_name = g_app_info_get_name(G_APP_INFO(entry.get()));
  }
  if (!app.localized_name) {
    for (Window w : display_.client_windows()) {
      if (display_.window_pid(w) == pid) {
        app.localized_name = display_.window_class(w);
        if (app.localized_name) break;
      }
    }
  }
  if (!app.localized_name) {
    std::string comm = process_comm(pid);
    if (!comm.empty()) app.localized_name = comm;
  }
  return app;
}


std::optional<RunningApp> LinuxWorkspace::running_app(int pid) {
  if (pid <= 0 || !process_alive(pid)) return std::nullopt;
  bool has_windows = false;
  for (Window w : display_.client_windows()) has_windows = has_windows || display_.window_pid(w) == pid;
  if (!has_windows) {
    bool registered = false;
    for (const auto& app : accessibility_.registered_applications()) registered = registered || app.pid == pid;
    if (!registered) return std::nullopt;
  }
  return describe(pid, has_windows);
}

std::optional<std::string> LinuxWorkspace::unavailable_reason() {
  if (display_.get()) return std::nullopt;
  const char* name = std::getenv("DISPLAY");
  std::string why = name && *name ? "cannot open the X display " + std::string(name)
                                  : std::string("no X display (DISPLAY is not set)");
  if (auto bus = accessibility_.is_process_trusted(false); !bus) why += "; " + bus.error();
  return why;
}

std::vector<RunningApp> LinuxWorkspace::running_applications() {
  std::vector<int> pids;
  std::set<int> windowed;
  for (Window w : display_.client_windows()) {
    if (auto pid = display_.window_pid(w); pid && windowed.insert(*pid).second) pids.push_back(*pid);
  }
  for (const auto& app : accessibility_.registered_applications())
    if (std::find(pids.begin(), pids.end(), app.pid) == pids.end()) pids.push_back(app.pid);
  std::vector<RunningApp> out;
  for (int pid : pids)
    if (process_alive(pid)) out.push_back(describe(pid, windowed.contains(pid)));
  return out;
}

std::vector<RunningApp> LinuxWorkspace::running_applications_with_bundle_identifier(const std::string& id) {
  std::vector<RunningApp> out;
  std::string wanted = bare_desktop_id(id);
  for (auto& app : running_applications())
    if (app.bundle_identifier && bare_desktop_id(*app.bundle_identifier) == wanted) out.push_back(std::move(app));
  return out;
}

std::optional<int> LinuxWorkspace::frontmost_pid() {
  if (auto w = display_.active_window()) return display_.window_pid(*w);
  return std::nullopt;
}

bool LinuxWorkspace::is_active(int pid) { return frontmost_pid() == pid; }

void LinuxWorkspace::request_activation(int pid) {
  Display* d = display_.get();
  if (!d) return;
  std::vector<Window> windows;
  for (Window w : display_.client_windows())
    if (display_.window_pid(w) == pid) windows.push_back(w);
  if (windows.empty()) return;
  Window target = windows.back();  // the client list runs from oldest to newest
  if (display_.window_manager_running()) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = display_.atom("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: window managers honour it without focus-stealing rules
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XMapRaised(d, target);
    XSetInputFocus(d, target, RevertToParent, CurrentTime);
  }
  XFlush(d);
}

std::expected<int, std::string> LinuxWorkspace::open_application(const std::string& location) {
  auto entry = entry_from_file(location);
  if (!entry) return std::unexpected("The application at " + location + " cannot be read.");
  // An instance that already runs is brought forward instead of starting a second one.
  std::string id = bare_desktop_id(location);
  for (const auto& app : running_applications()) {
    if (app.bundle_identifier && bare_desktop_id(*app.bundle_identifier) == id) {
      request_activation(app.pid);
      return app.pid;
    }
  }
  // The program gets nothing of ours: stdio on /dev/null, a session of its own.
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return std::unexpected("cannot open /dev/null");
  auto context = glib::ObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  keep_gio_from_starting_a_session_bus(context.get());
  int pid = 0;
  GError* err = nullptr;
  gboolean ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
      entry.get(), nullptr, context.get(), GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
      setsid_child, nullptr, remember_pid, &pid, null_fd, null_fd, null_fd, &err);
  close(null_fd);
  if (!ok) {
    glib::ErrorPtr e(err);
    return std::unexpected(e ? std::string(e->message) : std::string("launch failed"));
  }
  if (pid <= 0) return std::unexpected("The application was started but reported no process id.");
  return pid;
}

std::optional<std::string> LinuxWorkspace::location_for_bundle_identifier(const std::string& id) {
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& candidate : {id, id + ".desktop"}) {
    auto entry = glib::ObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new(candidate.c_str()));
    if (entry) {
      if (const char* f = g_desktop_app_info_get_filename(entry.get())) return std::string(f);
    }
  }
  return std::nullopt;
}

std::optional<std::string> LinuxWorkspace::location_for_name(const std::string& name) {
  const auto& entries = this->entries();
  auto file_of = [](GDesktopAppInfo* e) -> std::optional<std::string> {
    if (const char* f = g_desktop_app_info_get_filename(e)) return std::string(f);
    return std::nullopt;
  };
  // The entry's shown name, then the same ignoring case, then the program's file name.
  for (auto& e : entries)
    if (name == g_app_info_get_name(G_APP_INFO(e.get()))) return file_of(e.get());
  for (auto& e : entries)
    if (lower_ascii(name) == lower_ascii(g_app_info_get_name(G_APP_INFO(e.get())))) return file_of(e.get());
  for (auto& e : entries) {
    const char* exe = g_app_info_get_executable(G_APP_INFO(e.get()));
    if (exe && fs::path(exe).filename() == name) return file_of(e.get());
  }
  return std::nullopt;
}

PathKind LinuxWorkspace::path_kind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

std::optional<BundleInfo> LinuxWorkspace::open_bundle(const std::string& location) {
  auto entry = entry_from_file(location);
  if (!entry) return std::nullopt;
  BundleInfo info;
  info.identifier = fs::path(location).filename().string();
  if (const char* name = g_app_info_get_name(G_APP_INFO(entry.get()))) info.name = name;
  return info;
}

}  // namespace ulmio::ax::linux_ws
