/*
 * Answers questions about running processes from their entries under /proc: whether one is alive,
 * what it runs, what its environment holds and which ones belong to the current user. Nothing is
 * cached, so an answer can be out of date as soon as the process exits or its pid is reused. The
 * text-based queries see an unreadable file as an empty one. process_runs tries the executable
 * link, then the comm name, then argv[0].
 */
#include "xdg/processes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace xdg {
namespace {

std::string proc_dir(int pid) { return "/proc/" + std::to_string(pid); }

// Reads to the end of the stream because /proc files commonly report a size of 0. A file that
// fails to open gives an empty string.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool process_alive(int pid) {
  if (pid <= 0) return false;
  const std::string stat = read_small_file(proc_dir(pid) + "/stat");
  // The state follows the parenthesised command name, which may itself hold ") ".
  const auto close = stat.rfind(')');
  // In "7 (a) b) S 1" the last ')' is at index 7 and the state 'S' at index 9.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

std::optional<std::string> process_executable(int pid) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(proc_dir(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::string process_comm(int pid) {
  std::string comm = read_small_file(proc_dir(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::string process_argv0(int pid) {
  const std::string cmdline = read_small_file(proc_dir(pid) + "/cmdline");
  return cmdline.substr(0, cmdline.find('\0'));
}

std::map<std::string, std::string> process_environment(int pid) {
  const std::string all = read_small_file(proc_dir(pid) + "/environ");
  std::map<std::string, std::string> env;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    const std::string entry = all.substr(start, end - start);
    if (auto eq = entry.find('='); eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    start = end + 1;
  }
  return env;
}

std::vector<int> user_processes() {
  std::vector<int> out;
  const uid_t me = ::getuid();
  const int self = ::getpid();
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return out;
  while (dirent* e = ::readdir(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    struct stat st {};
    // A process that exits between readdir and stat is left out.
    if (::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) != 0 || st.st_uid != me) continue;
    out.push_back(static_cast<int>(pid));
  }
  return out;
}

bool process_runs(int pid, const std::string& program) {
  if (auto exe = process_executable(pid)) {
    std::string name = base_name(*exe);
    // The kernel appends this 10-character suffix once the running binary has been unlinked.
    if (name.ends_with(" (deleted)")) name.resize(name.size() - 10);
    if (name == program) return true;
  }
  const std::string comm = process_comm(pid);
  // The kernel cuts comm to 15 bytes, so a longer program name is compared by its first 15.
  if (!comm.empty() && comm == program.substr(0, 15)) return true;
  const std::string argv0 = process_argv0(pid);
  return !argv0.empty() && base_name(argv0) == program;
}

}  // namespace xdg
