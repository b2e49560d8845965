#pragma once
// The file-access scope: the files and folders that the user has granted, which the file-system
// plugin, the PDF commands and the browser upload admit. Only grants widen it; nothing removes
// from it. Every change is saved at once and the scope is restored at the next start.
//
// Thread-safe: any thread may ask or widen it.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pinned_dir.h"

namespace shell {

class ScopedPath;

class FileAccessScope {
 public:
  enum class Kind { file, directory };

  struct Entry {
    std::filesystem::path path;  // canonical
    Kind kind = Kind::file;
    bool recursive = false;  // directories: everything below (true) or direct entries (false)
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Where the scope of an application is kept: a file in its data directory.
  static std::filesystem::path store_path(const std::filesystem::path& app_data_dir);

  // An in-memory scope that is never saved (tests, tools).
  FileAccessScope();
  // A persisted scope: restored from `store_file` now (a missing file is an empty scope; an
  // unreadable one too, reported by load_error()) and saved to it after every change
  // (mode 0600, written to a temporary file and renamed over it).
  explicit FileAccessScope(std::filesystem::path store_file);

  FileAccessScope(const FileAccessScope&) = delete;
  FileAccessScope& operator=(const FileAccessScope&) = delete;

  // Add one file / one folder. The path is canonicalised first (it must exist). On any
  // failure, saving included, the scope is left as it was and the error text is returned.
  std::expected<void, std::string> allow_file(const std::filesystem::path& path);
  std::expected<void, std::string> allow_directory(const std::filesystem::path& path,
                                                   bool recursive);

  // Whether `path` may be touched. The path must be absolute; it is canonicalised (the leading
  // part that exists is resolved, symbolic links followed; the missing rest may hold no "." or
  // "..") and compared by whole path components with the entries.
  bool is_allowed(const std::filesystem::path& path) const;

  // The same test, and then the path pinned to a grant that admits it (see ScopedPath), so that
  // what is then opened lies in that grant when it is opened. EACCES when no grant admits the
  // path or the grant's own folder has changed (gone, or become a link).
  std::expected<ScopedPath, int> pin(const std::filesystem::path& path) const;

  std::vector<Entry> entries() const;
  std::optional<std::string> load_error() const;

 private:
  std::expected<void, std::string> add(Entry entry);
  std::expected<void, std::string> save_locked() const;
  void load_locked();

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> store_file_;
  std::vector<Entry> entries_;
  std::optional<std::string> load_error_;
};

// A path pinned to the grant that admits it: the grant's folder (for a file grant, the file's
// folder) is opened by its canonical path with no link followed, so a grant whose folder has
// since become a link holds nothing, and the path is opened relative to that descriptor without
// ever leaving it. Below a recursive folder grant, links that stay inside are followed; below a
// file grant or a grant of a folder's direct entries none is, since one could lead deeper.
class ScopedPath {
 public:
  // A canonical path pinned on its own, for a grant given as text (a capability's pattern): no
  // component may be a link, so what is opened is what the text names.
  static std::expected<ScopedPath, int> exact(const std::filesystem::path& canonical);
  static std::expected<ScopedPath, int> under(const FileAccessScope::Entry& grant,
                                              const std::filesystem::path& canonical);

  // The path itself, with open(2) flags.
  std::expected<base::UniqueFd, int> open(int flags, mode_t mode = 0) const;
  // An entry of the path (a folder), under the same rule.
  std::expected<base::UniqueFd, int> open_child(std::string_view name, int flags) const;
  // The folder that holds the path and the path's last name, for creating, replacing and
  // renaming inside that folder. EISDIR for the grant's own folder.
  std::expected<std::pair<base::UniqueFd, std::string>, int> open_parent() const;
  // Creates the path and its missing parents below the grant's folder.
  std::expected<void, int> make_directories(mode_t mode) const;

  // The canonical path that was checked.
  const std::filesystem::path& path() const { return path_; }

 private:
  ScopedPath(base::PinnedDir root, std::string relative, base::Links links,
             std::filesystem::path path)
      : root_(std::move(root)),
        relative_(std::move(relative)),
        links_(links),
        path_(std::move(path)) {}
  base::PinnedDir root_;
  std::string relative_;  // below root_, "" for the folder itself
  base::Links links_;
  std::filesystem::path path_;
};

// Why a path handed in from outside can name no file, as an errno value: EINVAL for a NUL
// byte (the system would stop reading there and act on a shorter path than the one given),
// ENAMETOOLONG for PATH_MAX bytes or more. Every entry point that takes a path asks this
// before anything else and touches nothing when it answers.
std::optional<int> unusable_path(std::string_view path);

// Pure part of the test, for callers that have already canonicalised `canonical_path`.
bool scope_admits(const std::vector<FileAccessScope::Entry>& entries,
                  const std::filesystem::path& canonical_path);

}  // namespace shell
