#include "base/pinned_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace base {
namespace {

// The most links one open follows, as the kernel allows (MAXSYMLINKS).
constexpr int kMaxLinks = 40;
// openat2 asks for a retry (EAGAIN) when a rename elsewhere raced its ".." check.
constexpr int kMaxRetries = 64;

// Set once openat2 answers ENOSYS; the walk is used from then on.
std::atomic<bool> openat2_missing{false};

std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// glibc 2.36 has no wrapper for openat2.
std::expected<UniqueFd, int> open_with_openat2(int dir_fd, const std::string& path, int flags,
                                               mode_t mode, std::uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = creates(flags) ? mode : 0;
  how.resolve = resolve;
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    const int err = errno;
    if (err == EINTR || (err == EAGAIN && attempt < kMaxRetries)) continue;
    return std::unexpected(err);
  }
}

// The target of the link `name` in `dir_fd`, or nothing when it is not a link.
std::optional<std::string> link_target(int dir_fd, const std::string& name) {
  std::string buf(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(dir_fd, name.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

int open_at(int dir_fd, const std::string& name, int flags, mode_t mode) {
  while (true) {
    const int fd = ::openat(dir_fd, name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

std::expected<UniqueFd, int> open_by_walk(int dir_fd, std::string_view relative, int flags,
                                          mode_t mode, Links links) {
  if (!relative.empty() && relative.front() == '/') return std::unexpected(EXDEV);
  // The folders walked through below `dir_fd`, which stays the bottom of the stack; ".." pops
  // one, so it goes back the way the walk really came, as the kernel's ".." does.
  std::vector<UniqueFd> below;
  auto top = [&] { return below.empty() ? dir_fd : below.back().get(); };
  std::deque<std::string> rest = components(relative);
  const bool follow_last = (flags & O_NOFOLLOW) == 0;
  int followed = 0;
  // A link met on the way: its target takes its place in what is left to walk.
  auto splice_link = [&](const std::string& name, int error) -> std::optional<int> {
    const auto target = link_target(top(), name);
    if (!target) return error;  // not a link: the open's own error stands
    if (links == Links::none) return ELOOP;
    if (++followed > kMaxLinks) return ELOOP;
    if (target->empty()) return ENOENT;
    if (target->front() == '/') return EXDEV;
    auto parts = components(*target);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    return std::nullopt;
  };

  while (true) {
    if (rest.empty()) {
      const int fd = open_at(top(), ".", flags, mode);
      if (fd < 0) return std::unexpected(errno);
      return UniqueFd(fd);
    }
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (below.empty()) return std::unexpected(EXDEV);
      below.pop_back();
      continue;
    }
    if (!rest.empty()) {
      const int fd = open_at(top(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW, 0);
      if (fd >= 0) {
        below.emplace_back(fd);
        continue;
      }
      const int err = errno;
      if (err != ENOTDIR && err != ELOOP) return std::unexpected(err);
      if (auto failed = splice_link(name, err)) return std::unexpected(*failed);
      continue;
    }
    // The last component: never followed by the kernel; a link is resolved here instead.
    const int fd = open_at(top(), name, flags | O_NOFOLLOW, mode);
    int err = 0;
    if (fd >= 0) {
      UniqueFd opened(fd);
      // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
      struct stat st {};
      const bool is_link = (flags & O_PATH) != 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
      if (!is_link || !follow_last) return opened;
      err = ELOOP;
    } else {
      err = errno;
      if (!follow_last || (err != ELOOP && err != ENOTDIR)) return std::unexpected(err);
    }
    if (auto failed = splice_link(name, err)) return std::unexpected(*failed);
  }
}

std::expected<PinnedDir, int> PinnedDir::open_canonical(std::string_view canonical) {
  if (canonical.empty() || canonical.front() != '/') return std::unexpected(EINVAL);
  for (const auto& part : components(canonical)) {
    if (part == "." || part == "..") return std::unexpected(EINVAL);
  }
  const std::string path(canonical);
  const int flags = O_PATH | O_DIRECTORY;
  if (!openat2_missing.load()) {
    auto fd =
        open_with_openat2(AT_FDCWD, path, flags, 0, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd) return PinnedDir(std::move(*fd), path);
    if (fd.error() != ENOSYS) return std::unexpected(fd.error());
    openat2_missing = true;
  }
  UniqueFd root(open_at(AT_FDCWD, "/", flags, 0));
  if (!root) return std::unexpected(errno);
  auto fd = open_by_walk(root.get(), path.substr(1), flags, 0, Links::none);
  if (!fd) return std::unexpected(fd.error());
  return PinnedDir(std::move(*fd), path);
}

std::expected<UniqueFd, int> PinnedDir::open(std::string_view relative, int flags, mode_t mode,
                                             Links links) const {
  if (!openat2_missing.load()) {
    std::uint64_t resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    if (links == Links::none) resolve |= RESOLVE_NO_SYMLINKS;
    auto fd = open_with_openat2(fd_.get(), relative.empty() ? "." : std::string(relative), flags,
                                mode, resolve);
    if (fd || fd.error() != ENOSYS) return fd;
    openat2_missing = true;
  }
  return open_by_walk(fd_.get(), relative, flags, mode, links);
}

}  // namespace base
