/*
 * Turns paths into canonical form and decides which of them a grant may cover. Path text is
 * handled purely as strings, while lookups on disk go through the probe passed in, so the
 * comparisons touch no file system themselves. Those comparisons assume both sides are already
 * resolved: the grant check therefore resolves the path, then the home folder, and only then
 * applies the policy. The output route instead accepts a final entry that does not exist yet and
 * resolves its parent. Failures travel back as finished message texts, with errno values turned
 * into words on the way.
 */
#include "tools/path_policy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "shell/file_access_scope.h"

namespace ulmio::tools {

namespace {

// Can answer symlink only for data from lstat, because stat has already followed the link.
EntryKind kind_of(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return EntryKind::symlink;
  if (S_ISREG(st.st_mode)) return EntryKind::regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::directory;
  return EntryKind::other;
}

// The views point into `path`, so its buffer must outlive the result. ".." is kept, since removing
// it as text would give the wrong folder when the component before it is a link. "/a//b/./" gives
// "a" and "b".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto piece = path.substr(start, end - start);
    if (!piece.empty() && piece != ".") parts.push_back(piece);
    start = end + 1;
  }
  return parts;
}

// A `count` below the full size leaves out trailing components. With a count of 0 the result is
// "/" for an absolute path and empty for a relative one.
std::string join_components(bool absolute, const std::vector<std::string_view>& parts,
                            std::size_t count) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // A folder that already ends in "/" gets no second one: home "/" and ".ssh" must give "/.ssh",
  // as "//.ssh" would never equal a canonical path.
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// One of the listed locations itself (not a place below one).
bool is_protected_location(std::string_view path) {
  for (auto exact : kProtectedExact)
    if (path == exact) return true;
  for (auto root : kProtectedRoots)
    if (path == root) return true;
  return false;
}

}  // namespace

const FsProbe& system_probe() {
  static const FsProbe probe{
      [](const std::string& path) -> std::expected<std::string, int> {
        // Given a null buffer, realpath allocates the result with malloc, so it has to be released
        // with free.
        std::unique_ptr<char, decltype(&std::free)> out(::realpath(path.c_str(), nullptr),
                                                        &std::free);
        if (!out) return std::unexpected(errno);
        return std::string(out.get());
      },
      [](const std::string& path) -> std::expected<EntryKind, int> {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::unexpected(errno);
        return kind_of(st);
      },
      [](const std::string& path) -> std::expected<EntryKind, int> {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
        return kind_of(st);
      },
  };
  return probe;
}

std::expected<std::string, std::string> home_dir() {
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // A return of 0 with `found` still null means there is no entry for the user. The strings in
  // `pw` lie in `buf`, so the folder is copied out before returning.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::string(found->pw_dir);
  }
  return std::unexpected(std::string("no home directory is known for this user"));
}

std::string system_error_text(int err) { return std::strerror(err); }

PathParts split_path(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  const auto parts = components(path);
  PathParts out;
  out.last_entry = join_components(absolute, parts, parts.size());
  if (out.last_entry.empty()) out.last_entry.push_back('.');
  if (parts.empty()) return out;  // "/" or "": no parent, no name
  out.parent = join_components(absolute, parts, parts.size() - 1);
  if (out.parent->empty()) out.parent->push_back('.');  // a relative name; callers need absolute
  if (parts.back() != "..") out.file_name = std::string(parts.back());
  return out;
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool same_or_below(std::string_view path, std::string_view base) {
  if (path == base) return true;
  // The general test below cannot serve "/": for "/etc" it would look for a slash at index 1 and
  // find "e".
  if (base == "/") return is_absolute(path);
  // The slash check keeps "/etcetera" from counting as below "/etc": the character at index 4 is
  // "e".
  return path.size() > base.size() && path.substr(0, base.size()) == base &&
         path[base.size()] == '/';
}

bool is_protected_path(std::string_view canonical, std::string_view home) {
  if (canonical == home) return true;
  // Inside the home folder the home rules decide, wherever the home lies: on image-based
  // systems it is /var/home/<user>, below a protected root. Not when the home is itself one of
  // the protected locations ("/", "/etc"): then nothing inside it would stay protected.
  if (same_or_below(canonical, home) && !is_protected_location(home)) {
    for (auto entry : kProtectedHomeEntries) {
      if (same_or_below(canonical, join(home, entry))) return true;
    }
    return false;
  }
  for (auto exact : kProtectedExact) {
    if (canonical == exact) return true;
  }
  // With home "/root" the home branch above is skipped, because "/root" is itself listed. Leaving
  // that root out here lets "/root/docs" pass, while "/root/.ssh" is still caught by the last
  // loop.
  const bool home_in_root = same_or_below(home, "/root");
  for (auto root : kProtectedRoots) {
    if (root == "/root" && home_in_root) continue;
    if (same_or_below(canonical, root)) return true;
  }
  // Matters only when the home is itself a listed location; for any other home, paths inside it
  // were already decided above.
  for (auto entry : kProtectedHomeEntries) {
    if (same_or_below(canonical, join(home, entry))) return true;
  }
  return false;
}

std::string utf8_lossy(std::string_view s) { return base::utf8::lossy(s); }

// With `allow_missing_leaf` the final entry may be absent, but its folder must exist. If
// "/home/u/out" links to "/data/out", a new "/home/u/out/a.pdf" becomes "/data/out/a.pdf".
std::expected<std::string, std::string> canonicalize_path(const std::string& path,
                                                          bool allow_missing_leaf,
                                                          const FsProbe& probe) {
  if (auto err = shell::unusable_path(path)) {
    return std::unexpected("Failed to resolve path: " + system_error_text(*err));
  }
  // Checked before resolving, as realpath would take a relative path from the process's working
  // directory.
  if (!is_absolute(path)) return std::unexpected(std::string("Absolute path required"));
  auto resolve_whole = [&]() -> std::expected<std::string, std::string> {
    auto resolved = probe.resolve(path);
    if (!resolved) {
      return std::unexpected("Failed to resolve path: " + system_error_text(resolved.error()));
    }
    return *resolved;
  };
  if (!allow_missing_leaf) return resolve_whole();

  const PathParts parts = split_path(path);
  // The last component itself, not what it points to (a trailing "/" would make lstat follow).
  auto kind = probe.inspect_link(parts.last_entry);
  if (kind) {
    // This also catches a dangling link, which realpath would report as ENOENT, just like a
    // missing file.
    if (*kind == EntryKind::symlink) {
      return std::unexpected(std::string("Output path may not be a symbolic link"));
    }
    return resolve_whole();
  }
  // Only ENOENT may mean a file still to be created. A regular file used as a folder gives ENOTDIR
  // and stops here.
  if (kind.error() != ENOENT) {
    return std::unexpected("Failed to inspect output path: " + system_error_text(kind.error()));
  }
  if (!parts.parent) return std::unexpected(std::string("Output path has no parent"));
  // Reached by a path such as "/missing/..", whose last component cannot name a new file.
  if (!parts.file_name) return std::unexpected(std::string("Output path has no file name"));
  auto parent = probe.resolve(*parts.parent);
  if (!parent) {
    return std::unexpected("Failed to resolve output directory: " +
                           system_error_text(parent.error()));
  }
  return join(*parent, *parts.file_name);
}

std::expected<std::string, std::string> validate_existing_grant_path(const std::string& path,
                                                                     bool expect_file,
                                                                     const HomeProvider& home,
                                                                     const FsProbe& probe) {
  if (auto err = shell::unusable_path(path)) {
    return std::unexpected("Failed to resolve path: " + system_error_text(*err));
  }
  if (!is_absolute(path)) return std::unexpected(std::string("Absolute path required"));
  auto resolved = probe.resolve(path);
  if (!resolved) {
    return std::unexpected("Failed to resolve path: " + system_error_text(resolved.error()));
  }
  auto home_raw = home();
  if (!home_raw) return std::unexpected("Failed to resolve home directory: " + home_raw.error());
  // The home may itself be reached through a link; unresolved, it would not match the canonical
  // path as a prefix.
  auto home_resolved = probe.resolve(*home_raw);
  if (!home_resolved) {
    return std::unexpected("Failed to resolve home directory: " +
                           system_error_text(home_resolved.error()));
  }
  // Comes before the kind check, so a protected path gets this answer whether it is a file or a
  // folder.
  if (is_protected_path(*resolved, *home_resolved)) {
    return std::unexpected(std::string("Access denied: protected or overly broad path"));
  }
  auto kind = probe.inspect(*resolved);
  if (!kind) return std::unexpected("Failed to inspect path: " + system_error_text(kind.error()));
  // Anything but a regular file is refused here, including FIFOs, sockets and devices.
  if (expect_file && *kind != EntryKind::regular) {
    return std::unexpected(std::string("Selected path must be a regular file"));
  }
  if (!expect_file && *kind != EntryKind::directory) {
    return std::unexpected(std::string("Folder grant path must be a directory"));
  }
  return *resolved;
}

}  // namespace ulmio::tools
