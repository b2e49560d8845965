/*
 * Keeps the list of files and folders the application may touch, saves it as JSON, and opens paths
 * that the list admits. Grants are stored in canonical form, and a requested path is made
 * canonical before it is compared with them. is_allowed stops at that comparison, while pin goes
 * on to open the granted folder and returns a ScopedPath, whose operations work relative to that
 * open folder. One mutex guards the entries and the load error; methods ending in _locked expect
 * the caller to hold it.
 */
#include "shell/file_access_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/utf8.h"
#include "shell/private_file.h"

namespace shell {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// The path must have passed unusable_path first, because c_str would cut it at an embedded NUL.
// realpath allocates its result with malloc when given a null buffer, hence the free deleter.
std::expected<fs::path, int> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::unexpected(errno);
  return fs::path(resolved.get());
}

// Empty components vanish, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> split_components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Rebuilds an absolute path from the first count components; a count of 0 means the root. The
// count must not exceed the number of parts.
std::string join_prefix(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

// The canonical form of an absolute path whose tail may not exist yet. The part that exists is
// resolved by the system; the missing tail is appended as written, provided it holds no "." or
// ".." and its first component is not a dangling symbolic link.
//
// Linear in the path's length up to a logarithmic factor: a prefix that is missing has only
// missing extensions, so the longest existing prefix is found by bisection, not by trying every
// prefix in turn.
std::optional<fs::path> canonical_for_check(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/' || unusable_path(text)) return std::nullopt;
  const auto parts = split_components(text);
  // Only ENOENT counts as missing. Other errors, such as a denied folder, push the search towards
  // longer prefixes, and the final real_path call then fails and refuses the path.
  auto missing = [&](std::size_t count) {
    auto resolved = real_path(join_prefix(parts, count));
    return !resolved && resolved.error() == ENOENT;
  };
  // The smallest prefix length that is missing (parts.size() + 1 when the whole path exists);
  // the empty prefix "/" always exists.
  std::size_t low = 1, high = parts.size() + 1;
  // For /a/b/c/d where only /a/b exists, low is 1 and high 5. The middle 3 is missing, so high
  // becomes 3; the middle 2 exists, so low becomes 3. The loop ends and keep is 2.
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (missing(mid))
      high = mid;
    else
      low = mid + 1;
  }
  const std::size_t keep = low - 1;
  auto resolved = real_path(join_prefix(parts, keep));
  if (!resolved) return std::nullopt;
  if (keep == parts.size()) return *resolved;
  for (std::size_t i = keep; i < parts.size(); ++i) {
    // The system could not resolve these in a part that does not exist, and appending them as text
    // would leave a path that is not canonical, making the prefix comparisons meaningless.
    if (parts[i] == "." || parts[i] == "..") return std::nullopt;
  }
  // The first missing component must truly be absent: a dangling link would let a later
  // write land wherever it points.
  struct stat st {};
  const std::string first_missing = join_prefix(parts, keep + 1);
  // lstat looks at the link itself, while realpath follows it, so a dangling link is missing to
  // the search above but present here. An error other than ENOENT refuses the path too.
  if (::lstat(first_missing.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  fs::path out = *resolved;
  for (std::size_t i = keep; i < parts.size(); ++i) out /= parts[i];
  return out;
}

// Compares whole components: with base /a/b, /a/b/c is below but /a/bc is not, because the
// character after the base must be a slash. The root needs its own case since it already ends in
// one.
bool same_or_below(const std::string& path, const std::string& base) {
  if (path == base) return true;
  if (base == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
         path[base.size()] == '/';
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and text without a slash gives an
// empty string.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Two lower-case digits per byte, high half first. The unsigned loop variable keeps bytes from
// 0x80 up from turning into negative indexes.
std::string to_hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// Reverses to_hex and accepts just what it writes: an odd length, an upper-case digit or another
// character gives nullopt. For example "2f" is 2 * 16 + 15 = 47, a slash.
std::optional<std::string> from_hex(const std::string& s) {
  if (s.size() % 2 != 0) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = val(s[i]), lo = val(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

std::optional<int> unusable_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return EINVAL;
  // PATH_MAX includes the closing NUL, so the longest usable path has PATH_MAX - 1 bytes.
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  return std::nullopt;
}

// Expects a canonical path, as the comparison is purely textual. A file entry admits itself, a
// recursive folder itself and everything below, and a plain folder itself and its direct children:
// /a admits /a/x but not /a/x/y. An empty list admits nothing.
bool scope_admits(const std::vector<FileAccessScope::Entry>& entries,
                  const fs::path& canonical_path) {
  const std::string& p = canonical_path.native();
  for (const auto& e : entries) {
    const std::string& base = e.path.native();
    if (e.kind == FileAccessScope::Kind::file) {
      if (p == base) return true;
    } else if (e.recursive) {
      if (same_or_below(p, base)) return true;
    } else if (p == base || (p != "/" && parent_of(p) == base)) {
      return true;
    }
  }
  return false;
}

fs::path FileAccessScope::store_path(const fs::path& app_data_dir) {
  return app_data_dir / "file-access-scope.json";
}

FileAccessScope::FileAccessScope() = default;

FileAccessScope::FileAccessScope(fs::path store_file) : store_file_(std::move(store_file)) {
  std::lock_guard lock(mutex_);
  load_locked();
}

// The path must exist, since the grant records what it resolves to now. A symbolic link is thus
// stored as its target, not under its own name.
std::expected<void, std::string> FileAccessScope::allow_file(const fs::path& path) {
  if (auto err = unusable_path(path.native())) return std::unexpected(errno_text(*err));
  auto resolved = real_path(path.native());
  if (!resolved) return std::unexpected(errno_text(resolved.error()));
  return add(Entry{*resolved, Kind::file, false});
}

std::expected<void, std::string> FileAccessScope::allow_directory(const fs::path& path,
                                                                  bool recursive) {
  if (auto err = unusable_path(path.native())) return std::unexpected(errno_text(*err));
  auto resolved = real_path(path.native());
  if (!resolved) return std::unexpected(errno_text(resolved.error()));
  return add(Entry{*resolved, Kind::directory, recursive});
}

// The lock is held from the duplicate check to the save, so the entry at the back is still this
// one if it has to be taken out again. A failed save leaves the list as it was; a grant already
// present succeeds without writing.
std::expected<void, std::string> FileAccessScope::add(Entry entry) {
  std::lock_guard lock(mutex_);
  if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return {};
  entries_.push_back(std::move(entry));
  if (auto saved = save_locked(); !saved) {
    entries_.pop_back();
    return saved;
  }
  return {};
}

// Resolves the path before taking the lock and copies the admitting entries, so no folder is
// opened while the mutex is held. Refusals are reported as EACCES, whether the path could not be
// resolved, no entry admits it or no folder opens.
std::expected<ScopedPath, int> FileAccessScope::pin(const fs::path& path) const {
  const auto canonical = canonical_for_check(path);
  if (!canonical) return std::unexpected(EACCES);
  std::vector<Entry> admitting;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (scope_admits({e}, *canonical)) admitting.push_back(e);
    }
  }
  // Nested grants can both admit a path; the first whose folder still opens holds it.
  for (const auto& e : admitting) {
    if (auto pinned = ScopedPath::under(e, *canonical)) return pinned;
  }
  return std::unexpected(EACCES);
}

// Pins a path without consulting the grants: the root folder is opened and the rest of the path is
// kept relative to it, so /a/b becomes "a/b".
std::expected<ScopedPath, int> ScopedPath::exact(const fs::path& canonical) {
  const std::string& text = canonical.native();
  if (text.empty() || text.front() != '/' || unusable_path(text)) return std::unexpected(EINVAL);
  auto root = base::PinnedDir::open_canonical("/");
  if (!root) return std::unexpected(root.error());
  return ScopedPath(std::move(*root), text.substr(1), base::Links::none, canonical);
}

std::expected<ScopedPath, int> ScopedPath::under(const FileAccessScope::Entry& grant,
                                                 const fs::path& canonical) {
  const std::string& base = grant.path.native();
  const std::string& text = canonical.native();
  // Checked again here, so that cutting the base off the text below cannot go wrong for a path
  // outside it.
  if (!same_or_below(text, base)) return std::unexpected(EACCES);
  if (grant.kind == FileAccessScope::Kind::file) {
    if (text != base) return std::unexpected(EACCES);
    // A file grant pins the containing folder and keeps just the file's name, so /a/b.txt is held
    // as the folder /a and "b.txt".
    auto folder = base::PinnedDir::open_canonical(parent_of(base));
    if (!folder) return std::unexpected(EACCES);
    return ScopedPath(std::move(*folder), base.substr(base.rfind('/') + 1), base::Links::none,
                      canonical);
  }
  auto folder = base::PinnedDir::open_canonical(base);
  if (!folder) return std::unexpected(EACCES);
  // The extra 1 skips the slash after the base: base /a and path /a/x/y give "x/y". The root has
  // no further slash to skip. An empty result stands for the granted folder itself.
  std::string relative =
      text == base ? std::string() : text.substr(base == "/" ? 1 : base.size() + 1);
  return ScopedPath(std::move(*folder), std::move(relative),
                    grant.recursive ? base::Links::beneath : base::Links::none, canonical);
}

std::expected<base::UniqueFd, int> ScopedPath::open(int flags, mode_t mode) const {
  return root_.open(relative_, flags, mode, links_);
}

std::expected<base::UniqueFd, int> ScopedPath::open_child(std::string_view name, int flags) const {
  // Limits the name to a single component, so it cannot climb with ".." or reach deeper with a
  // slash.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(EINVAL);
  }
  std::string relative = relative_;
  if (!relative.empty()) relative += '/';
  relative += name;
  return root_.open(relative, flags, 0, links_);
}

// Gives a handle to the containing folder together with the last name, for calls that take both.
// "a/b" gives the folder "a" and the name "b"; a lone "b" gives the pinned folder itself. The
// pinned folder has no name below itself, hence EISDIR.
std::expected<std::pair<base::UniqueFd, std::string>, int> ScopedPath::open_parent() const {
  if (relative_.empty()) return std::unexpected(EISDIR);
  const auto slash = relative_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : relative_.substr(0, slash);
  auto fd = root_.open(folder, O_PATH | O_DIRECTORY, 0, links_);
  if (!fd) return std::unexpected(fd.error());
  return std::pair{std::move(*fd), relative_.substr(slash == std::string::npos ? 0 : slash + 1)};
}

std::expected<void, int> ScopedPath::make_directories(mode_t mode) const {
  const auto parts = split_components(relative_);
  std::string prefix;
  // Each round reopens the prefix from the pinned folder and creates one component in it: for
  // "a/b", first "a" in the root, then "b" in "a". EEXIST is accepted, so folders already there
  // are kept, and those made before a failure stay.
  for (const auto& part : parts) {
    auto parent = root_.open(prefix, O_PATH | O_DIRECTORY, 0, links_);
    if (!parent) return std::unexpected(parent.error());
    if (::mkdirat(parent->get(), part.c_str(), mode) != 0 && errno != EEXIST) {
      return std::unexpected(errno);
    }
    if (!prefix.empty()) prefix += '/';
    prefix += part;
  }
  // What exists there now must be a folder reached without leaving the grant.
  auto made = root_.open(prefix, O_PATH | O_DIRECTORY, 0, links_);
  if (!made) return std::unexpected(made.error());
  return {};
}

// Opens nothing and gives a plain yes or no, with a path that cannot be made canonical counting as
// no. Use pin when the path is to be opened afterwards.
bool FileAccessScope::is_allowed(const fs::path& path) const {
  const auto canonical = canonical_for_check(path);
  if (!canonical) return false;
  std::lock_guard lock(mutex_);
  return scope_admits(entries_, *canonical);
}

// Returns a copy, so the caller can go through it without the lock while grants are being added.
std::vector<FileAccessScope::Entry> FileAccessScope::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::optional<std::string> FileAccessScope::load_error() const {
  std::lock_guard lock(mutex_);
  return load_error_;
}

void FileAccessScope::load_locked() {
  std::error_code ec;
  // A missing store is normal and leaves the list empty with no error. If the check itself fails,
  // the code goes on to the open below, so that an unreadable store is recorded in load_error_.
  if (!fs::exists(*store_file_, ec) && !ec) return;  // first start
  std::ifstream in(*store_file_, std::ios::binary);
  if (!in) {
    load_error_ = "cannot read " + store_file_->string();
    return;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const auto doc = nlohmann::json::parse(text);
    // Entries gather in a separate list that replaces entries_ only after every item has been
    // read. One bad item therefore drops the whole store instead of leaving part of it in force.
    std::vector<Entry> loaded;
    for (const auto& item : doc.at("entries")) {
      Entry e;
      std::string raw;
      if (item.contains("path_hex")) {
        auto decoded = from_hex(item.at("path_hex").get<std::string>());
        if (!decoded) throw std::runtime_error("bad path_hex");
        raw = *decoded;
      } else {
        raw = item.at("path").get<std::string>();
      }
      // Grants are compared as absolute text, so a relative path could not match correctly.
      if (raw.empty() || raw.front() != '/') throw std::runtime_error("relative path");
      e.path = raw;
      const auto kind = item.at("kind").get<std::string>();
      if (kind == "file") {
        e.kind = Kind::file;
      } else if (kind == "directory") {
        e.kind = Kind::directory;
        // An entry without the field counts as not recursive, the narrower reading.
        e.recursive = item.value("recursive", false);
      } else {
        throw std::runtime_error("unknown kind");
      }
      loaded.push_back(std::move(e));
    }
    entries_ = std::move(loaded);
  } catch (const std::exception& ex) {
    load_error_ = "cannot parse " + store_file_->string() + ": " + ex.what();
    entries_.clear();
  }
}

std::expected<void, std::string> FileAccessScope::save_locked() const {
  // Without a store file the scope lives in memory only, and saving succeeds with nothing written.
  if (!store_file_) return {};
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_) {
    nlohmann::json item;
    // JSON text is UTF-8 while a file name can hold other bytes, so such names are stored as hex
    // under a key of their own, which load_locked looks for first.
    if (base::utf8::is_valid(e.path.native())) {
      item["path"] = e.path.native();
    } else {
      item["path_hex"] = to_hex(e.path.native());
    }
    item["kind"] = e.kind == Kind::file ? "file" : "directory";
    if (e.kind == Kind::directory) item["recursive"] = e.recursive;
    list.push_back(std::move(item));
  }
  const std::string text =
      base::json::write(nlohmann::json{{"entries", std::move(list)}}, 2) + "\n";

  const fs::path dir = store_file_->parent_path();
  std::error_code ec;
  // Only a folder created here has its mode set to 0700; one that already exists keeps its own.
  if (!dir.empty() && !fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
  }
  if (auto written = write_private_file(*store_file_, text); !written) {
    return std::unexpected("cannot save the file-access scope: " +
                           errno_text(written.error().error));
  }
  return {};
}

}  // namespace shell
