// brixel's native front: the `brixel` program that callers run. A run for a session whose daemon
// is up is forwarded to it whole over the session socket, which spares each command the start
// of Node; any other run (no daemon yet, usage errors, install) goes to the Node program as is.
#include <poll.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "daemon_link.h"
#include "session_socket.h"
#include "wire.h"

namespace {

using namespace brixel_front;

// Larger input is handed to the Node program rather than sent in one request line.
constexpr std::size_t kForwardedStdinLimit = std::size_t{16} * 1024 * 1024;

std::string env_value(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? v : "";
}

std::string home_folder() {
  if (auto home = env_value("HOME"); !home.empty()) return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::optional<std::string> working_folder() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::optional<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // A caller may hand over a non-blocking pipe.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> read_all_stdin() {
  std::string out;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno == EAGAIN) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

// Runs the Node program in this process (same pid, so the caller's kill still reaches the run).
// Input already read is put back as standard input.
[[noreturn]] void run_node_program(const std::vector<std::string>& args,
                                   const std::optional<std::string>& consumed_stdin) {
  if (consumed_stdin) {
    const int fd = ::memfd_create("brixel-stdin", MFD_CLOEXEC);
    if (fd >= 0 && write_all(fd, *consumed_stdin) && ::lseek(fd, 0, SEEK_SET) == 0) {
      ::dup2(fd, STDIN_FILENO);
      ::close(fd);
    }
  }
  std::signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv{const_cast<char*>(BRIXEL_FRONT_NODE),
                          const_cast<char*>(BRIXEL_FRONT_BUNDLE)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(BRIXEL_FRONT_NODE, argv.data());
  const std::string error =
      std::string("cannot start ") + BRIXEL_FRONT_NODE + ": " + std::strerror(errno);
  CommandLine report_only;
  report_only.json = true;
  write_all(STDOUT_FILENO, failure_output(error, report_only));
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto line = read_command_line(args);
  if (!line) run_node_program(args, std::nullopt);

  const auto cwd = working_folder();
  const auto folder = runtime_folder(env_value, ::getuid());
  if (!cwd || !folder || !private_folder(*folder)) run_node_program(args, std::nullopt);
  const auto profile = real_path(profile_folder(*line, env_value, home_folder(), *cwd));
  if (!profile || !valid_utf8(*profile)) run_node_program(args, std::nullopt);
  const auto fd = connect_daemon(socket_path(*folder, line->session, *profile));
  if (!fd) run_node_program(args, std::nullopt);

  std::signal(SIGPIPE, SIG_IGN);
  ForwardedRun run{args, *cwd, {}, std::nullopt};
  for (const auto name : kForwardedEnv)
    if (const char* v = std::getenv(std::string(name).c_str())) run.env.emplace_back(name, v);
  if (line->reads_stdin) {
    run.stdin_bytes = read_all_stdin();
    if (!run.stdin_bytes) run.stdin_bytes = "";
    if (run.stdin_bytes->size() > kForwardedStdinLimit) run_node_program(args, run.stdin_bytes);
  }

  const auto outcome = ask_daemon(*fd, encode_request(run));
  if (const auto* done = std::get_if<Finished>(&outcome)) {
    write_all(STDOUT_FILENO, done->output);
    return done->exit_code;
  }
  if (std::holds_alternative<Elsewhere>(outcome)) {
    ::close(*fd);
    run_node_program(args, run.stdin_bytes);
  }
  const char* error = std::holds_alternative<Silent>(outcome)
                          ? "the session daemon stopped answering"
                          : "the session daemon ended before answering";
  write_all(STDOUT_FILENO, failure_output(error, *line));
  return 1;
}
