// Child processes of helper programs. Every child is watched through a pidfd: signals go
// through it (a reused pid is never hit) and its readiness tells us the child exited, so the
// end of a run comes from waitpid and not from EOF on pipes a grandchild may still hold.
#include "desktop/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/own_environment.h"
#include "base/unique_fd.h"

extern char** environ;

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;

// How long output is still read after the child was reaped: what it wrote before exiting is
// already in the pipes, while a grandchild holding them must not keep the caller waiting.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(200);

std::string errno_text(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

int sys_pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int sys_pidfd_send_signal(int pidfd, int sig) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

void ignore_sigpipe_once() {
  static std::once_flag once;
  // A child that closes its stdin early must fail our write with EPIPE, not end this process.
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

using Fd = base::UniqueFd;

// A live child's pidfd, shared by its owner and the registry. Closed under the lock, so a
// signal from another thread never lands on a recycled descriptor.
struct PidHandle {
  explicit PidHandle(int pid_, Fd fd_) : pid(pid_), pidfd(std::move(fd_)) {}
  const int pid;
  std::mutex mu;
  Fd pidfd;
  bool reaped = false;
  std::atomic<bool> kill_requested{false};  // a SIGKILL of ours, not a crash or outside signal

  bool kill() {
    std::lock_guard lock(mu);
    if (reaped || !pidfd.valid()) return false;
    kill_requested = true;
    return sys_pidfd_send_signal(pidfd.get(), SIGKILL) == 0;
  }
  // Reaps without blocking when `block` is false; returns the wait status once reaped.
  std::optional<int> reap(bool block) {
    std::lock_guard lock(mu);
    if (reaped) return std::nullopt;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    // r < 0 (ECHILD): someone else reaped it; treat it as gone.
    reaped = true;
    pidfd.reset();
    if (r < 0) return -1;
    return status;
  }
};

class Registry {
 public:
  void add(const std::shared_ptr<PidHandle>& handle) {
    std::lock_guard lock(mu_);
    live_[handle->pid] = handle;
  }
  void remove(const std::shared_ptr<PidHandle>& handle) {
    std::lock_guard lock(mu_);
    auto it = live_.find(handle->pid);
    if (it != live_.end() && it->second == handle) live_.erase(it);
  }
  std::shared_ptr<PidHandle> find(int pid) {
    std::lock_guard lock(mu_);
    auto it = live_.find(pid);
    return it == live_.end() ? nullptr : it->second;
  }

 private:
  std::mutex mu_;
  std::map<int, std::shared_ptr<PidHandle>> live_;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Reaps detached children when they exit: one thread polling their pidfds and an eventfd
// that wakes it when a child is added or the process ends.
class Reaper {
 public:
  Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { loop(); });
  }
  ~Reaper() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
  }
  void add(std::shared_ptr<PidHandle> handle) {
    {
      std::lock_guard lock(mu_);
      children_.push_back(std::move(handle));
    }
    wake();
  }

 private:
  void wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.get(), &one, sizeof one);
  }
  void loop() {
    while (!stop_) {
      std::vector<std::shared_ptr<PidHandle>> watched;
      std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
      {
        std::lock_guard lock(mu_);
        watched = children_;
      }
      for (auto& child : watched) {
        std::lock_guard lock(child->mu);
        fds.push_back({child->pidfd.get(), POLLIN, 0});
      }
      int n = ::poll(fds.data(), fds.size(), -1);
      if (n < 0 && errno != EINTR) return;
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto r = ::read(wake_.get(), &count, sizeof count);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto& child = watched[i - 1];
        if (child->reap(false)) {
          registry().remove(child);
          std::lock_guard lock(mu_);
          std::erase(children_, child);
        }
      }
    }
  }

  Fd wake_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::shared_ptr<PidHandle>> children_;
  std::thread thread_;
};

Reaper& reaper() {
  static Reaper r;
  return r;
}

// Finds argv[0] the way execvp would, before fork, so the child only calls execve.
std::expected<std::string, std::string> resolve_program(const std::string& program) {
  if (program.empty()) return std::unexpected("empty program path");
  if (program.find('/') != std::string::npos) return program;
  const char* path = ::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::unexpected(errno_text(program.c_str(), ENOENT));
}

std::vector<std::string> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    auto name = entry.substr(0, eq);
    bool replaced = std::any_of(additions.begin(), additions.end(),
                                [&](const auto& kv) { return kv.first == name; });
    if (!replaced && !base::is_own_process_variable(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : additions) {
    std::string entry = name;
    entry += '=';
    entry += value;
    env.push_back(std::move(entry));
  }
  return env;
}

std::vector<char*> c_array(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct ChildStdio {
  int in = -1, out = -1, err = -1;
  bool new_session = false;
};

// The child is started with posix_spawn, which glibc builds on vfork: the child shares our
// memory until it execs, so a start does not copy the app's page tables (a fork of the app,
// with its engine's hundreds of MiB mapped, costs tens of ms on some machines). It also
// reports a failed exec or chdir as its result, so no report pipe is needed.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or the error number of the first step that could not be set up.
  int prepare(const std::optional<std::string>& working_dir, const ChildStdio& stdio) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec; the helper gets the usual SIGPIPE.
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (stdio.new_session) flags |= POSIX_SPAWN_SETSID;
    for (int err :
         {::posix_spawnattr_setsigmask(&attr_, &none),
          ::posix_spawnattr_setsigdefault(&attr_, &defaults),
          ::posix_spawnattr_setflags(&attr_, flags),
          ::posix_spawn_file_actions_adddup2(&actions_, stdio.in, 0),
          ::posix_spawn_file_actions_adddup2(&actions_, stdio.out, 1),
          ::posix_spawn_file_actions_adddup2(&actions_, stdio.err, 2),
          working_dir ? ::posix_spawn_file_actions_addchdir_np(&actions_, working_dir->c_str()) : 0,
          // Descriptors that other parts of the program opened without O_CLOEXEC
          // must not leak into the helper (it could hold our pipes or files open).
          ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)})
      if (err != 0) return err;
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

std::expected<std::shared_ptr<PidHandle>, std::string> start_child(
    const std::string& program, std::vector<std::string> argv, std::vector<std::string> env,
    const std::optional<std::string>& working_dir, const ChildStdio& stdio) {
  auto argv_c = c_array(argv);
  auto env_c = c_array(env);
  SpawnSetup setup;
  if (int err = setup.prepare(working_dir, stdio); err != 0)
    return std::unexpected(errno_text("posix_spawn", err));

  pid_t pid = -1;
  const int spawn_err = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(),
                                      argv_c.data(), env_c.data());
  if (spawn_err != 0) {
    // glibc reports a failure after the clone (exec, chdir) here too, with the child reaped.
    return std::unexpected(errno_text(argv.empty() ? program.c_str() : argv[0].c_str(), spawn_err));
  }

  Fd pidfd(sys_pidfd_open(pid));
  int open_err = errno;
  auto handle = std::make_shared<PidHandle>(pid, std::move(pidfd));

  if (!handle->pidfd.valid()) {
    // Without a pidfd the child cannot be killed safely; do not leave it running.
    ::kill(pid, SIGKILL);
    handle->reap(true);
    return std::unexpected(errno_text("pidfd_open", open_err));
  }
  return handle;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Collects one output stream: the kept text (up to the cap) and complete lines for the caller.
struct OutputStream {
  Fd fd;
  std::string text;
  std::string partial;
  std::size_t cap = 0;
  bool overflowed = false;

  void feed(const char* data, std::size_t size,
            const std::function<void(const std::string&)>& on_line) {
    if (overflowed) return;
    std::size_t keep = std::min(size, cap - text.size());
    if (keep < size) overflowed = true;
    text.append(data, keep);
    for (std::size_t i = 0; i < keep; ++i) {
      if (data[i] == '\n') {
        if (!partial.empty() && partial.back() == '\r') partial.pop_back();
        if (on_line) on_line(partial);
        partial.clear();
      } else {
        partial.push_back(data[i]);
      }
    }
  }
  void finish(const std::function<void(const std::string&)>& on_line) {
    if (!partial.empty() && on_line) on_line(partial);
    partial.clear();
    fd.reset();
  }
};

}  // namespace

struct ChildProcess::Impl {
  std::shared_ptr<PidHandle> handle;
  Fd stdin_fd;
  std::string stdin_data;
  std::size_t stdin_written = 0;
  OutputStream out, err;
  std::optional<ProcessResult> result;
  std::mutex wait_mu;  // one waiter at a time

  ~Impl() {
    if (handle) {
      handle->kill();
      handle->reap(true);
      registry().remove(handle);
    }
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::~ChildProcess() = default;

std::expected<std::unique_ptr<ChildProcess>, std::string> ChildProcess::spawn(
    SpawnOptions options) {
  ignore_sigpipe_once();
  if (options.argv.empty()) return std::unexpected("no program given");
  auto program = resolve_program(options.argv[0]);
  if (!program) return std::unexpected(program.error());

  int out[2], err[2], in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe", errno));
  Fd out_read(out[0]), out_write(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe", errno));
  Fd err_read(err[0]), err_write(err[1]);
  Fd in_read, in_write;
  if (options.stdin_data) {
    if (::pipe2(in, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe", errno));
    in_read = Fd(in[0]);
    in_write = Fd(in[1]);
  } else {
    in_read = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!in_read.valid()) return std::unexpected(errno_text("/dev/null", errno));
  }

  auto handle =
      start_child(*program, options.argv, merged_environment(options.env_add), options.working_dir,
                  {in_read.get(), out_write.get(), err_write.get(), false});
  if (!handle) return std::unexpected(handle.error());
  registry().add(*handle);

  auto impl = std::make_unique<Impl>();
  impl->handle = std::move(*handle);
  impl->out.fd = std::move(out_read);
  impl->err.fd = std::move(err_read);
  impl->out.cap = impl->err.cap = options.max_output_bytes;
  set_nonblocking(impl->out.fd.get());
  set_nonblocking(impl->err.fd.get());
  if (options.stdin_data) {
    impl->stdin_fd = std::move(in_write);
    impl->stdin_data = std::move(*options.stdin_data);
    set_nonblocking(impl->stdin_fd.get());
    if (impl->stdin_data.empty()) impl->stdin_fd.reset();
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

int ChildProcess::pid() const { return impl_->handle->pid; }

bool ChildProcess::kill() { return impl_->handle->kill(); }

ProcessResult ChildProcess::wait(Clock::time_point deadline,
                                 const std::function<void(const std::string&)>& on_stdout_line,
                                 const std::function<void(const std::string&)>& on_stderr_line) {
  std::lock_guard wait_lock(impl_->wait_mu);
  auto& s = *impl_;
  if (s.result) return *s.result;

  std::optional<int> status;
  bool timed_out = false;
  Clock::time_point drain_until{};

  auto read_some = [&](OutputStream& stream, const std::function<void(const std::string&)>& cb) {
    std::array<char, 65536> buf;
    while (true) {
      ssize_t n = ::read(stream.fd.get(), buf.data(), buf.size());
      if (n > 0) {
        stream.feed(buf.data(), static_cast<std::size_t>(n), cb);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      stream.finish(cb);  // EOF or error
      return;
    }
  };
  auto on_reaped = [&](int st) {
    status = st;
    s.stdin_fd.reset();
    registry().remove(s.handle);
    drain_until = std::min(deadline, Clock::now() + kDrainAfterExit);
    if (timed_out) drain_until = Clock::now();  // killed: take only what is already there
  };

  while (true) {
    if (!status) {
      if (auto st = s.handle->reap(false)) on_reaped(*st);
    }
    bool outputs_open = s.out.fd.valid() || s.err.fd.valid();
    if (status && !outputs_open) break;

    auto now = Clock::now();
    if (!status && now >= deadline) {
      timed_out = true;
      s.handle->kill();
      if (auto st = s.handle->reap(true)) on_reaped(*st);
      // Read what is already buffered, without waiting.
      if (s.out.fd.valid()) read_some(s.out, on_stdout_line);
      if (s.err.fd.valid()) read_some(s.err, on_stderr_line);
      break;
    }
    if (status && now >= drain_until) {
      if (s.out.fd.valid()) read_some(s.out, on_stdout_line);
      if (s.err.fd.valid()) read_some(s.err, on_stderr_line);
      break;
    }

    std::vector<pollfd> fds;
    enum Slot { kOut, kErr, kIn, kPid };
    std::vector<Slot> slots;
    if (s.out.fd.valid()) fds.push_back({s.out.fd.get(), POLLIN, 0}), slots.push_back(kOut);
    if (s.err.fd.valid()) fds.push_back({s.err.fd.get(), POLLIN, 0}), slots.push_back(kErr);
    if (s.stdin_fd.valid()) fds.push_back({s.stdin_fd.get(), POLLOUT, 0}), slots.push_back(kIn);
    // Only this thread reaps, so the pidfd stays open while we poll it; the child's exit
    // makes it readable.
    if (!status) fds.push_back({s.handle->pidfd.get(), POLLIN, 0}), slots.push_back(kPid);

    auto until = status ? drain_until : deadline;
    auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait_ms, 60000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      switch (slots[i]) {
        case kOut: read_some(s.out, on_stdout_line); break;
        case kErr: read_some(s.err, on_stderr_line); break;
        case kIn: {
          if (fds[i].revents & (POLLERR | POLLHUP)) {
            s.stdin_fd.reset();  // the child closed its stdin
            break;
          }
          ssize_t w = ::write(s.stdin_fd.get(), s.stdin_data.data() + s.stdin_written,
                              s.stdin_data.size() - s.stdin_written);
          if (w > 0) s.stdin_written += static_cast<std::size_t>(w);
          if ((w < 0 && errno != EAGAIN && errno != EINTR) ||
              s.stdin_written == s.stdin_data.size())
            s.stdin_fd.reset();
          break;
        }
        case kPid: break;  // reaped at the top of the loop
      }
    }
  }
  if (!status) {
    // Poll failed: make sure the child does not outlive the call.
    s.handle->kill();
    if (auto st = s.handle->reap(true)) on_reaped(*st);
  }
  s.out.finish(on_stdout_line);
  s.err.finish(on_stderr_line);
  s.stdin_fd.reset();

  ProcessResult result;
  int st = status.value_or(-1);
  if (st != -1 && WIFEXITED(st)) {
    result.termination = Termination::exited;
    result.exit_code = WEXITSTATUS(st);
  } else if (st != -1 && WIFSIGNALED(st)) {
    result.signal = WTERMSIG(st);
    result.termination = timed_out ? Termination::timed_out
                         : s.handle->kill_requested && result.signal == SIGKILL
                             ? Termination::killed
                             : Termination::signaled;
  } else {
    result.termination = timed_out ? Termination::timed_out : Termination::killed;
  }
  if (timed_out) result.termination = Termination::timed_out;
  result.stdout_text = std::move(s.out.text);
  result.stderr_text = std::move(s.err.text);
  s.result = result;
  return result;
}

bool kill_child(int pid) {
  auto handle = registry().find(pid);
  return handle && handle->kill();
}

std::expected<int, std::string> spawn_detached(const std::vector<std::string>& argv) {
  ignore_sigpipe_once();
  if (argv.empty()) return std::unexpected("no program given");
  auto program = resolve_program(argv[0]);
  if (!program) return std::unexpected(program.error());
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null_in.valid() || !null_out.valid()) return std::unexpected(errno_text("/dev/null", errno));
  auto handle = start_child(*program, argv, merged_environment({}), std::nullopt,
                            {null_in.get(), null_out.get(), null_out.get(), true});
  if (!handle) return std::unexpected(handle.error());
  registry().add(*handle);
  reaper().add(*handle);
  return (*handle)->pid;
}

}  // namespace desktop
