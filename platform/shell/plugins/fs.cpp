// The file-system plugin: reads and writes files for pages, inside the file-access scope only.
// Every path is resolved first (symbolic links followed, the missing tail free of "." and "..")
// to find the grant that admits it; it is then opened through that grant's folder, opened once
// for the call, and never by its name again, so a folder swapped for a link between the check and
// the use cannot lead outside what was granted.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "plugin_support.h"
#include "shell/arguments.h"
#include "shell/file_access_scope.h"
#include "shell/permissions.h"
#include "shell/plugins.h"
#include "text_util.h"

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;
using support::Args;
using support::Result;

std::string forbidden(std::string_view path) {
  return "forbidden path: " + arguments::escaped_text(path);
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// The path as it will be touched: the longest existing prefix resolved, the rest appended.
std::expected<fs::path, std::string> resolve(std::string_view given) {
  if (given.empty() || unusable_path(given)) return std::unexpected(forbidden(given));
  const fs::path p(given);
  if (!p.is_absolute()) return std::unexpected(forbidden(given));
  fs::path existing = p;
  std::vector<fs::path> missing;
  std::error_code ec;
  while (true) {
    fs::path canonical = fs::canonical(existing, ec);
    if (!ec) {
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) canonical /= *it;
      return canonical;
    }
    if (ec != std::errc::no_such_file_or_directory || !existing.has_relative_path()) {
      return std::unexpected(forbidden(given));
    }
    const fs::path name = existing.filename();
    if (name.empty() || name == "." || name == "..") return std::unexpected(forbidden(given));
    missing.push_back(name);
    existing = existing.parent_path();
  }
}

class FsPlugin final : public Plugin {
 public:
  std::string name() const override { return "fs"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    using Body = Result (FsPlugin::*)(AppHandle&, const Invocation&, std::string_view);
    static const std::map<std::string, Body, std::less<>> table = {
        {"exists", &FsPlugin::exists},
        {"stat", &FsPlugin::stat},
        {"lstat", &FsPlugin::lstat},
        {"read_dir", &FsPlugin::read_dir},
        {"read_file", &FsPlugin::read_file},
        {"read_text_file", &FsPlugin::read_text_file},
        {"read_text_file_lines", &FsPlugin::read_text_file_lines},
        {"read_text_file_lines_next", &FsPlugin::read_text_file_lines_next},
        {"write_text_file", &FsPlugin::write_text_file},
        {"mkdir", &FsPlugin::mkdir},
    };
    const auto it = table.find(command);
    if (it == table.end()) return false;
    support::answer_in_task(
        app, call,
        [this, &app, body = it->second, call_copy = snapshot(call), name = std::string(command)] {
          return (this->*body)(app, call_copy, name);
        });
    return true;
  }

 private:
  // What a task needs of the call: it outlives the dispatch that delivered it.
  static Invocation snapshot(const Invocation& call) {
    Invocation copy;
    copy.command = call.command;
    copy.payload = call.payload;
    copy.window_label = call.window_label;
    copy.admission = call.admission;
    return copy;
  }

  // The path pinned to what admits it: a grant of the file-access scope, or a capability's path
  // pattern. A pattern judges text, so a path it admits is opened only when no link lies along
  // it; the same holds whenever a deny pattern is present.
  std::expected<ScopedPath, std::string> checked_path(AppHandle& app, const Invocation& call,
                                                      std::string_view command) {
    auto given = Args(call, command).string("path");
    if (!given) return std::unexpected(given.error());
    auto path = resolve(*given);
    if (!path) return std::unexpected(path.error());
    const std::string text = path->string();
    const bool has_deny = !call.admission.deny.empty();
    if (has_deny && acl::scope_admits_value(Admission{call.admission.deny, Json::array()}, "path",
                                            text, acl::path_pattern_match)) {
      return std::unexpected(forbidden(*given));
    }
    const auto scope = app.state<FileAccessScope>();
    if (scope && !has_deny) {
      if (auto pinned = scope->pin(*path)) return std::move(*pinned);
    }
    const bool granted =
        (has_deny && scope && scope->is_allowed(*path)) ||
        acl::scope_admits_value(call.admission, "path", text, acl::path_pattern_match);
    if (granted) {
      if (auto exact = ScopedPath::exact(*path)) return std::move(*exact);
    }
    return std::unexpected(forbidden(*given));
  }

  // An open that failed: leaving the grant is a refusal, anything else the system's error.
  static std::string open_error(std::string_view what, const ScopedPath& path, int err) {
    if (base::left_folder(err)) return forbidden(path.path().string());
    return io_error(what, path.path(), err);
  }

  static Json stat_json(const struct stat& st) {
    auto ms = [](const struct timespec& ts) -> Json {
      return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    Json out = Json::object();
    out["isFile"] = S_ISREG(st.st_mode);
    out["isDirectory"] = S_ISDIR(st.st_mode);
    out["isSymlink"] = S_ISLNK(st.st_mode);
    out["size"] = static_cast<std::uint64_t>(st.st_size);
    out["mtime"] = ms(st.st_mtim);
    out["atime"] = ms(st.st_atim);
    out["birthtime"] = nullptr;  // filled from statx(2) where the file system keeps it
    out["readonly"] = (st.st_mode & 0222) == 0;
    out["mode"] = static_cast<std::uint32_t>(st.st_mode);
    out["uid"] = static_cast<std::uint32_t>(st.st_uid);
    out["gid"] = static_cast<std::uint32_t>(st.st_gid);
    out["dev"] = static_cast<std::uint64_t>(st.st_dev);
    out["ino"] = static_cast<std::uint64_t>(st.st_ino);
    out["nlink"] = static_cast<std::uint64_t>(st.st_nlink);
    out["rdev"] = static_cast<std::uint64_t>(st.st_rdev);
    out["blksize"] = static_cast<std::uint64_t>(st.st_blksize);
    out["blocks"] = static_cast<std::uint64_t>(st.st_blocks);
    return out;
  }

  Result exists(AppHandle& app, const Invocation& call, std::string_view command) {
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    return path->open(O_PATH).has_value();
  }

  Result stat(AppHandle& app, const Invocation& call, std::string_view command) {
    auto with_path = Args(call, command).optional_bool("withPath");
    if (!with_path) return std::unexpected(with_path.error());
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    auto fd = path->open(O_PATH);
    if (!fd) return std::unexpected(open_error("stat", *path, fd.error()));
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(io_error("stat", path->path(), errno));
    Json out = stat_json(st);
    struct statx sx {};
    if (::statx(fd->get(), "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
      out["birthtime"] =
          static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
    }
    // For a caller that judges the path itself (its own grants), in the same round trip: the
    // path this answer is about, every link resolved. Left out when it is not valid text, which
    // a caller's own resolution would have given differently.
    if (with_path->value_or(false) && base::utf8::is_valid(path->path().native())) {
      out["path"] = path->path().string();
    }
    return out;
  }

  Result lstat(AppHandle& app, const Invocation& call, std::string_view command) {
    // The resolved path has no link left in it, so both report the same entry.
    return stat(app, call, command);
  }

  Result read_dir(AppHandle& app, const Invocation& call, std::string_view command) {
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    auto fd = path->open(O_RDONLY | O_DIRECTORY);
    if (!fd) return std::unexpected(open_error("read directory", *path, fd.error()));
    std::unique_ptr<DIR, decltype(&::closedir)> dir(::fdopendir(fd->get()), &::closedir);
    if (!dir) return std::unexpected(io_error("read directory", path->path(), errno));
    fd->release();  // the DIR owns it now
    std::vector<Json> entries;
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0) return std::unexpected(io_error("read directory", path->path(), errno));
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool link = S_ISLNK(st.st_mode);
      // A link is described by its target only when that lies inside the grant.
      bool target_known = !link;
      if (link) {
        if (auto target = path->open_child(name, O_PATH)) {
          target_known = ::fstat(target->get(), &st) == 0;
        }
      }
      entries.push_back(Json{{"name", text::valid_utf8(name)},
                             {"isDirectory", target_known && S_ISDIR(st.st_mode)},
                             {"isFile", target_known && S_ISREG(st.st_mode)},
                             {"isSymlink", link}});
    }
    std::ranges::sort(entries, {}, [](const Json& e) { return e["name"].get<std::string>(); });
    return Json(std::move(entries));
  }

  static std::expected<std::string, std::string> read_all(const ScopedPath& path) {
    // O_NONBLOCK: a FIFO in the grant must not hold the open for ever.
    auto fd = path.open(O_RDONLY | O_NONBLOCK);
    if (!fd) return std::unexpected(open_error("open", path, fd.error()));
    std::string out;
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(fd->get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_error("read", path.path(), errno));
      }
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  Result read_file(AppHandle& app, const Invocation& call, std::string_view command) {
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    auto data = read_all(*path);
    if (!data) return std::unexpected(data.error());
    Json bytes = Json::array();
    for (unsigned char c : *data) bytes.push_back(c);
    return bytes;
  }

  Result read_text_file(AppHandle& app, const Invocation& call, std::string_view command) {
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    auto data = read_all(*path);
    if (!data) return std::unexpected(data.error());
    return text::valid_utf8(std::move(*data));
  }

  // Lines are served one call at a time from a file read once, under a resource id.
  Result read_text_file_lines(AppHandle& app, const Invocation& call, std::string_view command) {
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    auto data = read_all(*path);
    if (!data) return std::unexpected(data.error());
    std::lock_guard lock(lines_mutex_);
    const auto rid = ++last_rid_;
    lines_.emplace(rid, LineReader{text::valid_utf8(std::move(*data)), 0});
    return rid;
  }

  Result read_text_file_lines_next(AppHandle&, const Invocation& call, std::string_view command) {
    auto rid = Args(call, command).u64("rid");
    if (!rid) return std::unexpected(rid.error());
    std::lock_guard lock(lines_mutex_);
    const auto it = lines_.find(*rid);
    if (it == lines_.end()) return std::unexpected("unknown resource id " + std::to_string(*rid));
    auto& reader = it->second;
    if (reader.pos >= reader.text.size()) {
      lines_.erase(it);
      return Json{{"line", nullptr}, {"done", true}};
    }
    auto end = reader.text.find('\n', reader.pos);
    std::string line = reader.text.substr(
        reader.pos, end == std::string::npos ? std::string::npos : end - reader.pos);
    reader.pos = end == std::string::npos ? reader.text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Json{{"line", std::move(line)}, {"done", false}};
  }

  Result write_text_file(AppHandle& app, const Invocation& call, std::string_view command) {
    Args args(call, command);
    auto data = args.string("data");
    if (!data) return std::unexpected(data.error());
    auto options = args.optional_object("options");
    if (!options) return std::unexpected(options.error());
    Args opts(*options, command);
    auto append = opts.optional_bool("append");
    if (!append) return std::unexpected(append.error());
    auto create = opts.optional_bool("create");
    if (!create) return std::unexpected(create.error());
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());

    // Not truncated on open: a file that cannot be written through is refused untouched.
    int flags = O_WRONLY;
    if (append->value_or(false)) flags |= O_APPEND;
    if (create->value_or(true)) flags |= O_CREAT;
    auto fd = path->open(flags, 0644);
    if (!fd) return std::unexpected(open_error("open", *path, fd.error()));
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(io_error("open", path->path(), errno));
    // A file with more than one name changes under all of them, and the others may lie outside
    // every grant, where no path check can see them.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
      return std::unexpected("failed to write " + path->path().string() +
                             ": the file has other hard links, which may lie outside the grant");
    }
    if (!append->value_or(false) && S_ISREG(st.st_mode) && ::ftruncate(fd->get(), 0) != 0) {
      return std::unexpected(io_error("write", path->path(), errno));
    }
    std::size_t done = 0;
    while (done < data->size()) {
      const ssize_t n = ::write(fd->get(), data->data() + done, data->size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_error("write", path->path(), errno));
      }
      done += static_cast<std::size_t>(n);
    }
    // The error of close is the last chance to hear of a failed write.
    if (::close(fd->release()) != 0) return std::unexpected(io_error("write", path->path(), errno));
    return nullptr;
  }

  Result mkdir(AppHandle& app, const Invocation& call, std::string_view command) {
    auto options = Args(call, command).optional_object("options");
    if (!options) return std::unexpected(options.error());
    auto recursive = Args(*options, command).optional_bool("recursive");
    if (!recursive) return std::unexpected(recursive.error());
    auto path = checked_path(app, call, command);
    if (!path) return std::unexpected(path.error());
    if (recursive->value_or(false)) {
      if (auto made = path->make_directories(0777); !made) {
        return std::unexpected(open_error("create directory", *path, made.error()));
      }
      return nullptr;
    }
    auto parent = path->open_parent();
    if (!parent) return std::unexpected(open_error("create directory", *path, parent.error()));
    if (::mkdirat(parent->first.get(), parent->second.c_str(), 0777) != 0) {
      return std::unexpected(io_error("create directory", path->path(), errno));
    }
    return nullptr;
  }

  static std::string io_error(std::string_view what, const fs::path& path, int err) {
    return "failed to " + std::string(what) + " " + path.string() + ": " + errno_text(err);
  }

  struct LineReader {
    std::string text;
    std::size_t pos = 0;
  };
  std::mutex lines_mutex_;
  std::uint64_t last_rid_ = 0;
  std::map<std::uint64_t, LineReader> lines_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace shell::plugins
