#include "desktop/apps.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace desktop {

namespace {

// --- owning wrappers -------------------------------------------------------------------------

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GStr = std::unique_ptr<gchar, GFree>;
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
struct GListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using AppInfoList = std::unique_ptr<GList, GListFree>;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* p) const { XFree(p); }
};

// Windows may vanish while we look at them; their errors are expected and ignored. The handler
// is process-wide, so it is installed only for the time of our own calls.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* d) : display_(d), previous_(XSetErrorHandler(ignore_x_error)) {}
  ~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  XErrorHandler previous_;
};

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

std::string null_to_empty(const char* s) { return s ? s : ""; }

// --- the installed applications --------------------------------------------------------------

struct Installed {
  std::vector<AppEntry> entries;
  std::vector<GObjectPtr<GDesktopAppInfo>> infos;
};

Installed installed_apps() {
  Installed out;
  AppInfoList all(g_app_info_get_all());
  for (GList* l = all.get(); l; l = l->next) {
    if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(l->data);
    out.entries.push_back(AppEntry{
        null_to_empty(g_app_info_get_id(G_APP_INFO(info))),
        null_to_empty(g_app_info_get_name(G_APP_INFO(info))),
        null_to_empty(g_app_info_get_executable(G_APP_INFO(info))),
        null_to_empty(g_desktop_app_info_get_startup_wm_class(info)),
    });
    out.infos.emplace_back(G_DESKTOP_APP_INFO(g_object_ref(info)));
  }
  return out;
}

// Runs in the started program before exec: its own session, away from our terminal and signals.
void start_new_session(gpointer) { ::setsid(); }

struct DevNull {
  Fd in{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  Fd out{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
};

void record_pid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<int*>(data) = pid; }

// --- processes -------------------------------------------------------------------------------

std::string read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// The file name a process runs as: its executable, its comm (cut to 15 bytes by the kernel)
// and the file name of its argv[0].
bool process_matches(int pid, const std::string& program) {
  const std::string dir = "/proc/" + std::to_string(pid);
  char target[4096];
  const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    target[n] = '\0';
    std::string exe = base_name(target);
    if (exe.ends_with(" (deleted)")) exe.resize(exe.size() - 10);
    if (exe == program) return true;
  }
  std::string comm = read_small_file(dir + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (!comm.empty() && comm == program.substr(0, 15)) return true;
  const std::string cmdline = read_small_file(dir + "/cmdline");
  const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  return !argv0.empty() && base_name(argv0) == program;
}

bool is_zombie(int pid) {
  const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

struct Target {
  int pid;
  Fd pidfd;  // holds the process's identity, so a reused pid is never signalled
};

std::vector<Target> find_processes(const std::set<std::string>& programs) {
  std::vector<Target> out;
  const uid_t me = ::getuid();
  const int self = ::getpid();
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return out;
  while (dirent* e = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    struct stat st {};
    if (::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) != 0 || st.st_uid != me) continue;
    bool match = false;
    for (const auto& program : programs) match = match || process_matches(static_cast<int>(pid), program);
    if (!match || is_zombie(static_cast<int>(pid))) continue;
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (pidfd.get() < 0) continue;  // gone meanwhile
    out.push_back(Target{static_cast<int>(pid), std::move(pidfd)});
  }
  return out;
}

// Waits until every target has ended or the time is up; the ones still running are kept.
void wait_for_exit(std::vector<Target>& targets, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!targets.empty()) {
    std::vector<pollfd> fds;
    for (const auto& t : targets) fds.push_back(pollfd{t.pidfd.get(), POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    std::vector<Target> running;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) running.push_back(std::move(targets[i]));
    }
    targets = std::move(running);
  }
}

// --- windows ---------------------------------------------------------------------------------

std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                         &raw) != Success) {
    return out;
  }
  std::unique_ptr<unsigned char, XFreer> data(raw);
  if (actual == type && format == 32 && data) {
    const auto* values = reinterpret_cast<const unsigned long*>(data.get());
    out.assign(values, values + count);
  }
  return out;
}

// A running EWMH window manager: the check window on the root names itself. Properties left
// behind by one that has gone do not count.
bool window_manager_running(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const auto on_root = long_property(d, DefaultRootWindow(d), check, XA_WINDOW);
  if (on_root.empty()) return false;
  const auto on_child = long_property(d, static_cast<Window>(on_root.front()), check, XA_WINDOW);
  return !on_child.empty() && on_child.front() == on_root.front();
}

std::vector<Window> managed_windows(Display* d) {
  const auto listed = long_property(d, DefaultRootWindow(d),
                                    XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW);
  return {listed.begin(), listed.end()};
}

// The windows of applications: those a running window manager lists, and those found in the
// tree (top-level windows, and the children of frames for a manager that lists nothing), so a
// window that is not managed yet is found too.
std::vector<Window> client_windows(Display* d, bool wm_running) {
  const Window root = DefaultRootWindow(d);
  std::vector<Window> out;
  if (wm_running) out = managed_windows(d);
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  auto children = [&](Window w) {
    Window root_ret = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> list;
    if (XQueryTree(d, w, &root_ret, &parent, &kids, &n) && kids) {
      list.assign(kids, kids + n);
      XFree(kids);
    }
    return list;
  };
  auto has_property = [&](Window w, Atom a) {
    int n = 0;
    std::unique_ptr<Atom, XFreer> props(XListProperties(d, w, &n));
    return props && std::find(props.get(), props.get() + n, a) != props.get() + n;
  };
  for (Window top : children(root)) {
    if (has_property(top, wm_state) || has_property(top, XA_WM_CLASS)) {
      out.push_back(top);
      continue;
    }
    for (Window inner : children(top)) {
      if (has_property(inner, wm_state)) out.push_back(inner);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool window_belongs(Display* d, Window w, const std::set<int>& pids,
                    const std::set<std::string>& classes) {
  const auto pid = long_property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL);
  if (!pid.empty() && pids.contains(static_cast<int>(pid.front()))) return true;
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  const std::string res_name = hint.res_name ? ascii_lower(hint.res_name) : "";
  const std::string res_class = hint.res_class ? ascii_lower(hint.res_class) : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return (!res_name.empty() && classes.contains(res_name)) ||
         (!res_class.empty() && classes.contains(res_class));
}

// Asks each window to close, the way its window manager would.
int close_windows(const std::set<int>& pids, const std::set<std::string>& classes) {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return 0;
  Display* d = display.get();
  XErrorTrap trap(d);
  const Window root = DefaultRootWindow(d);
  const Atom net_close = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  const auto supported = long_property(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM);
  const bool wm_running = window_manager_running(d);
  const bool wm_closes =
      wm_running && std::find(supported.begin(), supported.end(), net_close) != supported.end();
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);

  std::vector<Window> managed = wm_running ? managed_windows(d) : std::vector<Window>{};
  int asked = 0;
  for (Window w : client_windows(d, wm_running)) {
    if (!window_belongs(d, w, pids, classes)) continue;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.format = 32;
    // The manager closes what it manages; a window it has not taken yet is asked directly.
    if (wm_closes && std::find(managed.begin(), managed.end(), w) != managed.end()) {
      ev.xclient.window = w;
      ev.xclient.message_type = net_close;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = 2;  // on behalf of the user
      XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      ++asked;
      continue;
    }
    Atom* list = nullptr;
    int n = 0;
    bool accepts_delete = false;
    if (XGetWMProtocols(d, w, &list, &n) && list) {
      accepts_delete = std::find(list, list + n, delete_window) != list + n;
      XFree(list);
    }
    if (!accepts_delete) continue;
    ev.xclient.window = w;
    ev.xclient.message_type = protocols;
    ev.xclient.data.l[0] = static_cast<long>(delete_window);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    ++asked;
  }
  XFlush(d);
  return asked;
}

// The processes among `pids` that still show a window: they may be asking the user something,
// such as whether to save their work.
std::set<int> pids_showing_windows(const std::set<int>& pids) {
  std::set<int> showing;
  if (pids.empty()) return showing;
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return showing;
  Display* d = display.get();
  XErrorTrap trap(d);
  const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
  for (Window w : client_windows(d, window_manager_running(d))) {
    const auto pid = long_property(d, w, wm_pid, XA_CARDINAL);
    if (pid.empty() || !pids.contains(static_cast<int>(pid.front()))) continue;
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) {
      showing.insert(static_cast<int>(pid.front()));
    }
  }
  return showing;
}

}  // namespace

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
    return e.id.ends_with(".desktop") ? e.id.substr(0, e.id.size() - 8) : e.id;
  };
  if (name.empty()) return std::nullopt;
  if (auto i = find([](const AppEntry& e) { return e.id; })) return i;
  if (auto i = find(id_without_suffix)) return i;
  if (auto i = find([](const AppEntry& e) { return e.name; })) return i;
  return find([](const AppEntry& e) { return base_name(e.executable); });
}

std::expected<int, std::string> launch_app(std::string_view name) {
  const std::string wanted(name);
  DevNull null;
  if (null.in.get() < 0 || null.out.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  const auto apps = installed_apps();
  GError* raw_error = nullptr;
  int pid = 0;
  if (auto index = match_app(wanted, apps.entries)) {
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program through an intermediate
    // child, so it never becomes our zombie.
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager_with_fds(
        apps.infos[*index].get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH, start_new_session,
        nullptr, record_pid, &pid, null.in.get(), null.out.get(), null.out.get(), &raw_error);
    GErrorPtr error(raw_error);
    if (!ok) return std::unexpected(std::string(error ? error->message : "the launch failed"));
    return pid;
  }
  GStr program(g_find_program_in_path(wanted.c_str()));
  if (!program || wanted.find('/') != std::string::npos) {
    return std::unexpected("no application named \"" + wanted + "\" was found");
  }
  gchar* argv[] = {program.get(), nullptr};
  GPid child = 0;
  const gboolean ok = g_spawn_async_with_fds(nullptr, argv, nullptr, G_SPAWN_DEFAULT,
                                             start_new_session, nullptr, &child, null.in.get(),
                                             null.out.get(), null.out.get(), &raw_error);
  GErrorPtr error(raw_error);
  if (!ok) return std::unexpected(std::string(error ? error->message : "the launch failed"));
  return static_cast<int>(child);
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
  } else if (GStr program(g_find_program_in_path(wanted.c_str())); program) {
    known = true;
    programs.insert(base_name(program.get()));
  } else {
    programs.insert(wanted);
  }
  for (const auto& p : programs) classes.insert(ascii_lower(p));

  auto targets = find_processes(programs);
  std::set<int> pids;
  for (const auto& t : targets) pids.insert(t.pid);
  const int asked = close_windows(pids, classes);
  if (!known && targets.empty() && asked == 0) {
    return std::unexpected("no application named \"" + wanted + "\" was found");
  }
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
  return {};
}

}  // namespace desktop
