#include "private_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/unique_fd.h"

namespace shell {
namespace fs = std::filesystem;

namespace {

// Deeper than any folder the application or WebKit makes; a bound against a hostile tree.
constexpr int kMaxDepth = 64;

fs::path home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  return {};
}

fs::path xdg(const char* variable, const fs::path& fallback) {
  if (const char* v = std::getenv(variable); v && *v && fs::path(v).is_absolute()) return v;
  return fallback;
}

// The kernel's form of a default access list holding only the owner, group and other entries:
// owner rwx, nothing for the others. What is created in a folder with a default list takes its
// permissions from the list and not from the creating process's umask, so a file WebKit's
// processes write later, even after the exit's pass, is private from the start. Filesystems
// without access lists refuse it, and the passes alone remain.
constexpr std::array<std::uint8_t, 4 + 3 * 8> kOwnerOnlyDefaultAcl = [] {
  std::array<std::uint8_t, 4 + 3 * 8> bytes{};
  std::size_t at = 0;
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  constexpr std::uint32_t kVersion = 2;
  constexpr std::uint32_t kNoId = 0xffffffff;
  constexpr std::uint16_t kOwner = 0x01, kGroup = 0x04, kOther = 0x20;
  put(kVersion, 4);
  for (const auto& [tag, permissions] :
       {std::pair<std::uint16_t, std::uint16_t>{kOwner, 7}, {kGroup, 0}, {kOther, 0}}) {
    put(tag, 2);
    put(permissions, 2);
    put(kNoId, 4);
  }
  return bytes;
}();

void make_private_at(int dir_fd, int depth) {
  struct stat st {};
  if (::fstat(dir_fd, &st) == 0 && (st.st_mode & 07777) != 0700) ::fchmod(dir_fd, 0700);
  ::fsetxattr(dir_fd, "system.posix_acl_default", kOwnerOnlyDefaultAcl.data(),
              kOwnerOnlyDefaultAcl.size(), 0);
  if (depth >= kMaxDepth) return;
  const int listing = ::dup(dir_fd);
  if (listing < 0) return;
  std::unique_ptr<DIR, decltype(&::closedir)> dir(::fdopendir(listing), &::closedir);
  if (!dir) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      base::UniqueFd sub(
          ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // A folder the owner cannot read yet is opened once it is 0700.
      if (!sub && errno == EACCES && ::fchmodat(dir_fd, name.c_str(), 0700, 0) == 0) {
        sub.reset(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      if (sub) make_private_at(sub.get(), depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      const mode_t wanted = st.st_mode & 0700;
      if ((st.st_mode & 07777) != wanted) ::fchmodat(dir_fd, name.c_str(), wanted, 0);
    }
  }
}

}  // namespace

std::vector<fs::path> app_folders(const std::string& identifier) {
  const fs::path h = home();
  return {xdg("XDG_DATA_HOME", h / ".local" / "share") / identifier,
          xdg("XDG_CACHE_HOME", h / ".cache") / identifier,
          xdg("XDG_CONFIG_HOME", h / ".config") / identifier,
          xdg("XDG_STATE_HOME", h / ".local" / "state") / identifier};
}

void make_private(const fs::path& root) {
  base::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd) make_private_at(fd.get(), 0);
}

void make_app_folders_private(const std::string& identifier) {
  if (identifier.empty()) return;
  const auto folders = app_folders(identifier);
  for (std::size_t i = 0; i < 2; ++i) {
    std::error_code ec;
    fs::create_directories(folders[i].parent_path(), ec);
    ::mkdir(folders[i].c_str(), 0700);
  }
  for (const auto& folder : folders) make_private(folder);
}

namespace {

// Whether any process names this one as its parent (/proc/<pid>/stat: the fourth field, after
// the command name in parentheses, which may itself hold spaces and parentheses).
bool has_child_processes() {
  const pid_t self = ::getpid();
  std::unique_ptr<DIR, decltype(&::closedir)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::ifstream stat_file(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    // ") S 1234 …": the state, then the parent's pid.
    const auto ppid_at = stat.find(' ', close + 2);
    if (ppid_at == std::string::npos) continue;
    pid_t ppid = 0;
    const char* first = stat.data() + ppid_at + 1;
    if (std::from_chars(first, stat.data() + stat.size(), ppid).ec == std::errc() && ppid == self)
      return true;
  }
  return false;
}

}  // namespace

void wait_for_child_processes(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (has_child_processes() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace shell
