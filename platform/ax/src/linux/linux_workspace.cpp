/*
 * Answers questions about running and installed applications by combining X11 windows, the
 * accessibility registry, process data and desktop entries. An application counts as running when
 * its live process owns a client window or is registered for accessibility, and `describe` then
 * gathers its identity from the best source at hand. Desktop entry files play the part of bundles:
 * the path is the location and the file name the identifier. Opening an application goes through
 * the running list first and launches only when no identifier matches.
 */
#include "linux_workspace.h"

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "xdg/desktop_entries.h"
#include "xdg/ewmh.h"
#include "xdg/launch.h"
#include "xdg/processes.h"

namespace ulmio::ax::linux_ws {
namespace {

namespace fs = std::filesystem;

// Goes through unsigned char because std::tolower is undefined for negative values. It works byte
// by byte, so it does not treat a multi-byte UTF-8 letter as one character.
std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

std::string bare_desktop_id(std::string_view id) { return xdg::bare_desktop_id(id); }

// Reads the installed entries on first use and keeps them for later calls.
const std::vector<xdg::DesktopEntry>& LinuxWorkspace::entries() {
  if (!entries_) entries_ = xdg::installed_entries();
  return *entries_;
}

// Tries the sources in order of reliability: the launch mark, then an entry with the same
// executable, and for the name the entry, the window class and last the kernel's process name.
// Fields without a source stay empty.
RunningApp LinuxWorkspace::describe(int pid, bool has_windows) {
  RunningApp app;
  app.pid = pid;
  app.regular = has_windows;
  app.executable_location = xdg::process_executable(pid);
  auto env = xdg::process_environment(pid);
  // GIO marks the programs it starts with their entry; the mark is only ours when the pid matches.
  if (auto file = env.find("GIO_LAUNCHED_DESKTOP_FILE"); file != env.end()) {
    // Child processes inherit the environment: a mark made for pid 100 and found in pid 200
    // belongs to the parent and is ignored.
    auto marked = env.find("GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (marked != env.end() && marked->second == std::to_string(pid))
      app.bundle_location = file->second;
  }
  if (!app.bundle_location && app.executable_location) {
    // The first entry that resolves to this executable decides, even if it has no file.
    for (const auto& entry : entries()) {
      if (xdg::resolve_program(entry.executable) == app.executable_location) {
        if (!entry.file.empty()) app.bundle_location = entry.file;
        break;
      }
    }
  }
  if (app.bundle_location) {
    // The identifier keeps its suffix: /usr/share/applications/foo.desktop gives foo.desktop.
    app.bundle_identifier = fs::path(*app.bundle_location).filename().string();
    if (auto entry = xdg::entry_from_file(*app.bundle_location)) app.localized_name = entry->name;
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
    std::string comm = xdg::process_comm(pid);
    if (!comm.empty()) app.localized_name = comm;
  }
  return app;
}

// The windows are checked first, and the accessibility registry is asked only when the process has
// none. A live process found in neither gives nullopt.
std::optional<RunningApp> LinuxWorkspace::running_app(int pid) {
  if (pid <= 0 || !xdg::process_alive(pid)) return std::nullopt;
  bool has_windows = false;
  for (Window w : display_.client_windows())
    has_windows = has_windows || display_.window_pid(w) == pid;
  if (!has_windows) {
    bool registered = false;
    for (const auto& app : accessibility_.registered_applications())
      registered = registered || app.pid == pid;
    if (!registered) return std::nullopt;
  }
  return describe(pid, has_windows);
}

// Only a missing display makes the platform unavailable; an accessibility failure is added to the
// reason but does not count alone.
std::optional<std::string> LinuxWorkspace::unavailable_reason() {
  if (display_.get()) return std::nullopt;
  const char* name = std::getenv("DISPLAY");
  std::string why = name && *name ? "cannot open the X display " + std::string(name)
                                  : std::string("no X display (DISPLAY is not set)");
  if (auto bus = accessibility_.is_process_trusted(false); !bus) why += "; " + bus.error();
  return why;
}

// Processes with windows come first, in client list order, followed by those known only to
// accessibility. Each pid appears once, though it may own several windows or be in both sources.
std::vector<RunningApp> LinuxWorkspace::running_applications() {
  std::vector<int> pids;
  std::set<int> windowed;
  for (Window w : display_.client_windows()) {
    if (auto pid = display_.window_pid(w); pid && windowed.insert(*pid).second)
      pids.push_back(*pid);
  }
  for (const auto& app : accessibility_.registered_applications())
    if (std::find(pids.begin(), pids.end(), app.pid) == pids.end()) pids.push_back(app.pid);
  std::vector<RunningApp> out;
  // Checked last, since a window or registration can still name a process that has ended.
  for (int pid : pids)
    if (xdg::process_alive(pid)) out.push_back(describe(pid, windowed.contains(pid)));
  return out;
}

std::vector<RunningApp> LinuxWorkspace::running_applications_with_bundle_identifier(
    const std::string& id) {
  std::vector<RunningApp> out;
  // Both sides are reduced the same way before they are compared.
  std::string wanted = bare_desktop_id(id);
  for (auto& app : running_applications())
    if (app.bundle_identifier && bare_desktop_id(*app.bundle_identifier) == wanted)
      out.push_back(std::move(app));
  return out;
}

// Empty when no window is active, and also when the active one does not tell its pid.
std::optional<int> LinuxWorkspace::frontmost_pid() {
  if (auto w = display_.active_window()) return display_.window_pid(*w);
  return std::nullopt;
}

// An empty optional equals no number, so without a known active window this is false.
bool LinuxWorkspace::is_active(int pid) { return frontmost_pid() == pid; }

// Does nothing without a display or when the process owns no client window.
void LinuxWorkspace::request_activation(int pid) {
  Display* d = display_.get();
  if (!d) return;
  std::vector<Window> windows;
  for (Window w : display_.client_windows())
    if (display_.window_pid(w) == pid) windows.push_back(w);
  if (windows.empty()) return;
  xdg::ewmh::activate(d, windows.back());  // the client list runs from oldest to newest
}

// The result is the pid of either the running instance or the new process, and callers cannot tell
// which.
std::expected<int, std::string> LinuxWorkspace::open_application(const std::string& location) {
  if (!xdg::entry_from_file(location)) {
    return std::unexpected("The application at " + location + " cannot be read.");
  }
  // An instance that already runs is brought forward instead of starting a second one.
  std::string id = bare_desktop_id(location);
  for (const auto& app : running_applications()) {
    if (app.bundle_identifier && bare_desktop_id(*app.bundle_identifier) == id) {
      request_activation(app.pid);
      return app.pid;
    }
  }
  // The program gets nothing of ours: stdio on /dev/null, a session of its own.
  auto launched = xdg::launch_entry(location);
  if (!launched) return std::unexpected(launched.error());
  const int pid = *launched;
  if (pid <= 0) return std::unexpected("The application was started but reported no process id.");
  return pid;
}

std::optional<std::string> LinuxWorkspace::location_for_bundle_identifier(const std::string& id) {
  // A slash marks a path, not an identifier.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  // Takes the id as given, then with the suffix: foo is tried as foo and then foo.desktop.
  for (const std::string& candidate : {id, id + ".desktop"}) {
    if (auto entry = xdg::entry_by_id(candidate); entry && !entry->file.empty()) return entry->file;
  }
  return std::nullopt;
}

// Separate passes let an exact match late in the list win over a looser one earlier: for "Files",
// an entry "files" listed first loses to "Files". The first match ends the search, even when it
// has no file to return.
std::optional<std::string> LinuxWorkspace::location_for_name(const std::string& name) {
  const auto& entries = this->entries();
  auto file_of = [](const xdg::DesktopEntry& e) -> std::optional<std::string> {
    if (!e.file.empty()) return e.file;
    return std::nullopt;
  };
  // The entry's shown name, then the same ignoring case, then the program's file name.
  for (auto& e : entries)
    if (name == e.name) return file_of(e);
  for (auto& e : entries)
    if (lower_ascii(name) == lower_ascii(e.name)) return file_of(e);
  for (auto& e : entries) {
    if (!e.executable.empty() && fs::path(e.executable).filename() == name) return file_of(e);
  }
  return std::nullopt;
}

// stat follows symbolic links, so a link to a directory is a directory and a dangling one is
// missing. Any other stat failure also counts as missing, and whatever is not a directory counts
// as a file.
PathKind LinuxWorkspace::path_kind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

std::optional<BundleInfo> LinuxWorkspace::open_bundle(const std::string& location) {
  auto entry = xdg::entry_from_file(location);
  if (!entry) return std::nullopt;
  BundleInfo info;
  // Formed as in `describe`, so identifiers from both can be compared.
  info.identifier = fs::path(location).filename().string();
  if (!entry->name.empty()) info.name = entry->name;
  return info;
}

}  // namespace ulmio::ax::linux_ws
