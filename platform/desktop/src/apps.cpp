/*
 * Resolves an application name to an installed entry or a program, then starts it or ends it in
 * stages. Both public actions read the installed entries afresh and share one matching order,
 * falling back to a program lookup when no entry fits. Quitting first pins the matching processes
 * by pidfd, then asks their windows to close and waits. Whatever remains is checked again for
 * visible windows, and those without one get SIGTERM and a second wait. The target list shrinks as
 * processes end, so what is left in it decides the result.
 */
#include "desktop/apps.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <utility>

#include "base/unique_fd.h"
#include "base/x11_ptr.h"
#include "xdg/desktop_entries.h"
#include "xdg/ewmh.h"
#include "xdg/launch.h"
#include "xdg/processes.h"

namespace desktop {

namespace {

// Changes only A to Z, whatever the locale. Bytes of multi-byte UTF-8 characters pass through, so
// "É" and "é" stay different.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// --- the installed applications --------------------------------------------------------------

struct Installed {
  std::vector<AppEntry> entries;
  std::vector<std::string> files;  // each entry's file, by index
};

Installed installed_apps() {
  Installed out;
  for (auto& e : xdg::installed_entries()) {
    // Both vectors grow in step, so an index from match_app also picks the right file in
    // launch_app.
    out.entries.push_back(AppEntry{e.id, e.name, e.executable, e.wm_class});
    out.files.push_back(std::move(e.file));
  }
  return out;
}

// --- processes -------------------------------------------------------------------------------

struct Target {
  int pid;
  base::UniqueFd pidfd;  // holds the process's identity, so a reused pid is never signalled
};

// An empty set matches nothing, and a process that runs several of the programs is still listed
// once.
std::vector<Target> find_processes(const std::set<std::string>& programs) {
  std::vector<Target> out;
  for (int pid : xdg::user_processes()) {
    bool match = false;
    for (const auto& program : programs) match = match || xdg::process_runs(pid, program);
    if (!match || !xdg::process_alive(pid)) continue;
    base::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (pidfd.get() < 0) continue;  // gone meanwhile
    out.push_back(Target{pid, std::move(pidfd)});
  }
  return out;
}

// Waits until every target has ended or the time is up; the ones still running are kept.
void wait_for_exit(std::vector<Target>& targets, int timeout_ms) {
  // One fixed deadline covers all rounds, so targets ending one by one cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!targets.empty()) {
    std::vector<pollfd> fds;
    fds.reserve(targets.size());
    for (const auto& t : targets) fds.push_back(pollfd{t.pidfd.get(), POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // The remainder is cut to whole milliseconds, so 0.6 ms counts as 0 and ends the wait. A
    // timeout of 0 returns before any poll, with the list untouched.
    if (left <= 0) break;
    // A timeout or an interrupted poll leaves no usable revents; going round again recomputes the
    // time left.
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    std::vector<Target> running;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // A pidfd turns readable when its process exits. Entry i of fds belongs to target i, which
      // is why both are rebuilt each round.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) running.push_back(std::move(targets[i]));
    }
    targets = std::move(running);
  }
}

// --- windows ---------------------------------------------------------------------------------

bool window_belongs(Display* d, Window w, const std::set<int>& pids,
                    const std::set<std::string>& classes) {
  // The pid decides first; the class is the fallback for windows that give no pid or one outside
  // the set. `classes` must already be lower case.
  if (auto pid = xdg::ewmh::window_pid(d, w); pid && pids.contains(*pid)) return true;
  const auto hint = xdg::ewmh::window_class(d, w);
  if (!hint) return false;
  const std::string res_name = ascii_lower(hint->res_name);
  const std::string res_class = ascii_lower(hint->res_class);
  // quit_app("") puts an empty string into `classes`; without these checks it would match a window
  // whose class fields are empty.
  return (!res_name.empty() && classes.contains(res_name)) ||
         (!res_class.empty() && classes.contains(res_class));
}

// Asks each window to close, the way its window manager would.
int close_windows(const std::set<int>& pids, const std::set<std::string>& classes) {
  xlib::DisplayPtr display = xlib::open_display();
  // Without a display nothing was asked, so quit_app skips the polite wait and goes on to signals.
  if (!display) return 0;
  Display* d = display.get();
  // Declared after `display`, so it is destroyed first, while the connection is still open.
  xdg::ewmh::XErrorTrap trap(d);
  int asked = 0;
  for (Window w : xdg::ewmh::client_windows(d)) {
    if (window_belongs(d, w, pids, classes) && xdg::ewmh::request_close(d, w)) ++asked;
  }
  return asked;
}

// The processes among `pids` that still show a window: they may be asking the user something,
// such as whether to save their work.
std::set<int> pids_showing_windows(const std::set<int>& pids) {
  std::set<int> showing;
  if (pids.empty()) return showing;
  xlib::DisplayPtr display = xlib::open_display();
  if (!display) return showing;
  Display* d = display.get();
  xdg::ewmh::XErrorTrap trap(d);
  for (Window w : xdg::ewmh::client_windows(d)) {
    const auto pid = xdg::ewmh::window_pid(d, w);
    if (!pid || !pids.contains(*pid)) continue;
    XWindowAttributes attrs{};
    // IsViewable needs the window and all its ancestors mapped, so a merely existing, unmapped
    // window does not count as showing.
    if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) showing.insert(*pid);
  }
  return showing;
}

}  // namespace

// The kind of key outranks exact case: "Files" picks the entry with id "files.desktop" before
// another entry whose display name is exactly "Files". Among equal matches the lowest index wins.
std::optional<std::size_t> match_app(std::string_view name, const std::vector<AppEntry>& entries) {
  const std::string wanted = ascii_lower(name);
  auto find = [&](auto&& key_of) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (key_of(entries[i]) == name) return i;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (ascii_lower(key_of(entries[i])) == wanted) return i;
    }
    return std::nullopt;
  };
  auto id_without_suffix = [](const AppEntry& e) {
    // ".desktop" has 8 characters: "editor.desktop" has 14, so the first 6 remain, "editor".
    return e.id.ends_with(".desktop") ? e.id.substr(0, e.id.size() - 8) : e.id;
  };
  // An empty name would otherwise match the first entry with an empty field, such as one without
  // an executable.
  if (name.empty()) return std::nullopt;
  if (auto i = find([](const AppEntry& e) { return e.id; })) return i;
  if (auto i = find(id_without_suffix)) return i;
  if (auto i = find([](const AppEntry& e) { return e.name; })) return i;
  return find([](const AppEntry& e) { return base_name(e.executable); });
}

std::expected<int, std::string> launch_app(std::string_view name) {
  const std::string wanted(name);
  const auto apps = installed_apps();
  if (auto index = match_app(wanted, apps.entries)) return xdg::launch_entry(apps.files[*index]);
  auto program = xdg::find_program(wanted);
  // A name containing a slash is refused here even if the lookup finds a program, so a path can
  // only start something by matching an entry.
  if (!program || wanted.find('/') != std::string::npos) {
    return std::unexpected("no application named \"" + wanted + "\" was found");
  }
  return xdg::launch_program(*program);
}

std::expected<void, std::string> quit_app(std::string_view name, QuitTimeouts timeouts) {
  const std::string wanted(name);
  const auto apps = installed_apps();
  std::set<std::string> programs;
  std::set<std::string> classes = {ascii_lower(wanted)};
  bool known = false;
  if (auto index = match_app(wanted, apps.entries)) {
    const auto& entry = apps.entries[*index];
    known = true;
    if (!entry.executable.empty()) programs.insert(base_name(entry.executable));
    if (!entry.wm_class.empty()) classes.insert(ascii_lower(entry.wm_class));
    classes.insert(ascii_lower(entry.name));
  } else if (auto program = xdg::find_program(wanted)) {
    known = true;
    programs.insert(base_name(*program));
  } else {
    // The name may still be that of a running process, so it is tried as given; `known` stays
    // false and the error comes only if nothing turns up.
    programs.insert(wanted);
  }
  for (const auto& p : programs) classes.insert(ascii_lower(p));

  auto targets = find_processes(programs);
  std::set<int> pids;
  for (const auto& t : targets) pids.insert(t.pid);
  const int asked = close_windows(pids, classes);
  // A known application that is not running passes this check and ends as a success.
  if (!known && targets.empty() && asked == 0) {
    return std::unexpected("no application named \"" + wanted + "\" was found");
  }
  // With no window asked to close, nothing would prompt an exit, so this wait is skipped.
  if (asked > 0) wait_for_exit(targets, timeouts.polite_ms);
  // SIGTERM only for what no longer shows a window: a window still open after the close
  // request may hold unsaved work that a signal would throw away.
  std::set<int> left;
  for (const auto& t : targets) left.insert(t.pid);
  const auto showing = pids_showing_windows(left);
  std::vector<Target> signalled;
  bool still_showing = false;
  for (auto& t : targets) {
    if (showing.contains(t.pid)) {
      still_showing = true;
      continue;
    }
    ::syscall(SYS_pidfd_send_signal, t.pidfd.get(), SIGTERM, nullptr, 0);
    signalled.push_back(std::move(t));
  }
  wait_for_exit(signalled, timeouts.term_ms);
  if (still_showing) {
    return std::unexpected(
        std::string("it still shows a window after being asked to quit (it may be waiting for "
                    "an answer, such as whether to save changes)"));
  }
  if (!signalled.empty()) {
    return std::unexpected(std::string("it is still running after being asked to quit"));
  }
  // If windows matched by class alone and no process was found, success means only that they were
  // asked to close.
  return {};
}

}  // namespace desktop
