#pragma once
// The file-access scope: the files and folders that the user has granted, which the file-system
// plugin, the PDF commands and the browser upload admit. Only grants widen it; nothing removes
// from it. Every change is saved at once and the scope is restored at the next start.
//
// Thread-safe: any thread may ask or widen it.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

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

// Why a path handed in from outside can name no file, as an errno value: EINVAL for a NUL
// byte (the system would stop reading there and act on a shorter path than the one given),
// ENAMETOOLONG for PATH_MAX bytes or more. Every entry point that takes a path asks this
// before anything else and touches nothing when it answers.
std::optional<int> unusable_path(std::string_view path);

// Pure part of the test, for callers that have already canonicalised `canonical_path`.
bool scope_admits(const std::vector<FileAccessScope::Entry>& entries,
                  const std::filesystem::path& canonical_path);

}  // namespace shell
