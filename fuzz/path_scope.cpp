// The path policy and the file-access scope on a small real tree with links out of the grant:
// a path the scope admits has its real target inside the grant; what is opened through the
// grant lies inside it at the moment it is opened; the grant commands' checks never admit what
// the system cannot name.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "invariants.h"
#include "shell/file_access_scope.h"
#include "tools/path_policy.h"

namespace {
namespace fs = std::filesystem;

struct Tree {
  fs::path root, granted;
  shell::FileAccessScope scope;
  Tree() {
    root = fs::temp_directory_path() / ("ulmio-fuzz-scope-" + std::to_string(::getpid()));
    fs::remove_all(root);
    granted = root / "granted";
    fs::create_directories(granted / "sub");
    fs::create_directories(root / "outside");
    fs::create_directories(root / "granted-evil");
    fs::create_symlink(root / "outside", granted / "out");
    fs::create_symlink(granted / "sub", granted / "in");
    fs::create_symlink(root / "nowhere", granted / "dangling");
    fs::create_symlink("../outside", granted / "rel-out");
    fs::create_symlink("../..", granted / "sub" / "up2");
    fs::create_symlink("..", granted / "sub" / "up1");
    root = fs::canonical(root);
    granted = root / "granted";
    // "race" and a link to an outside folder swap names all the time (one atomic exchange each),
    // so a path through "race" names the inside folder one moment and leads out the next.
    fs::create_directories(granted / "race" / "deeper");
    fs::create_directories(root / "outside" / "deeper");
    fs::create_symlink(root / "outside", granted / "race.other");
    if (!scope.allow_directory(granted, true)) std::abort();
    swapper = std::thread([this] {
      const std::string a = (granted / "race").string(), b = (granted / "race.other").string();
      while (!stop)
        ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
  }
  ~Tree() {
    stop = true;
    swapper.join();
    fs::remove_all(root);
  }
  std::atomic<bool> stop{false};
  std::thread swapper;
};

bool inside(const std::string& path, const std::string& base) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  std::string tail(reinterpret_cast<const char*>(data), size);
  const std::string path = (size > 0 && data[0] == '/') ? tail : tree.granted.string() + "/" + tail;
  // A check by name of a path through "race" is stale by the time it is compared: only the
  // open below can speak for such a path.
  const bool moving = path.find("/race") != std::string::npos;
  if (tree.scope.is_allowed(path) && !moving) {
    fuzz::check(!shell::unusable_path(path), "admitted an unusable path", path);
    // The real target of the longest existing prefix lies inside the grant.
    fs::path existing = path;
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(existing, ec)) && existing.has_parent_path() &&
           existing != existing.parent_path())
      existing = existing.parent_path();
    const auto real = fs::canonical(existing, ec);
    if (!ec) {
      fuzz::check(inside(real.string(), tree.granted.string()), "admitted a path outside the grant",
                  path);
    }
  }
  // Opened through the grant: the open file lies inside it. Its place is read from the open
  // descriptor, so it is where the file was when it was opened, not what a name says now.
  if (auto pinned = tree.scope.pin(path)) {
    fuzz::check(!shell::unusable_path(path), "pinned an unusable path", path);
    if (auto fd = pinned->open(O_PATH)) {
      char where[PATH_MAX + 1];
      const std::string proc = "/proc/self/fd/" + std::to_string(fd->get());
      const ssize_t n = ::readlink(proc.c_str(), where, PATH_MAX);
      if (n > 0) {
        fuzz::check(inside(std::string(where, static_cast<std::size_t>(n)), tree.granted.string()),
                    "opened a file outside the grant", path);
      }
    }
  }
  auto canonical = ulmio::tools::canonicalize_path(path, true, ulmio::tools::system_probe());
  if (canonical) {
    fuzz::check(!shell::unusable_path(path), "canonicalised an unusable path", path);
    fuzz::check(canonical->find('\0') == std::string::npos, "NUL in a canonical path", path);
  }
  return 0;
}
