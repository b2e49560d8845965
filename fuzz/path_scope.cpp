// The path policy and the file-access scope on a small real tree with links out of the grant:
// a path the scope admits has its real target inside the grant; the grant commands' checks
// never admit what the system cannot name.
#include <unistd.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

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
    root = fs::canonical(root);
    granted = root / "granted";
    if (!scope.allow_directory(granted, true)) std::abort();
  }
  ~Tree() { fs::remove_all(root); }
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
  if (tree.scope.is_allowed(path)) {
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
  auto canonical = ulmio::tools::canonicalize_path(path, true, ulmio::tools::system_probe());
  if (canonical) {
    fuzz::check(!shell::unusable_path(path), "canonicalised an unusable path", path);
    fuzz::check(canonical->find('\0') == std::string::npos, "NUL in a canonical path", path);
  }
  return 0;
}
