// The "path" command group: the user's and the application's folders, and path text helpers.
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "path_logic.h"
#include "plugin_support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;
using support::Args;
using support::Result;

// Turns folder names into absolute locations and applies path text operations for pages. Each
// command in handle leaves its value or error in one Result, and a single place at the end answers
// the call from it; an unknown command returns earlier, without an answer. Folder names go through
// base_directory, which draws on GLib and the application handle, while joining, normalising and
// splitting are done by the helpers in `paths`.
std::string home() { return g_get_home_dir(); }

// A folder of the user's XDG user directories, or its usual place below the home folder when
// the user has none configured.
std::string user_dir(GUserDirectory which, const char* fallback) {
  // GLib keeps ownership of the returned text; the conversion to std::string copies it, so nothing
  // is freed here.
  if (const char* dir = g_get_user_special_dir(which)) return dir;
  // With the home folder "/home/u" and the fallback "Music" this gives "/home/u/Music". The
  // fallback must stay relative, because an absolute right-hand side would replace the home
  // folder.
  return (fs::path(home()) / fallback).string();
}

std::expected<std::string, std::string> base_directory(AppHandle& app, std::string_view name) {
  const std::string id = app.context().identity.identifier;
  if (name == "home") return home();
  if (name == "desktop") return user_dir(G_USER_DIRECTORY_DESKTOP, "Desktop");
  if (name == "document") return user_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
  if (name == "download") return user_dir(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  if (name == "audio") return user_dir(G_USER_DIRECTORY_MUSIC, "Music");
  if (name == "picture") return user_dir(G_USER_DIRECTORY_PICTURES, "Pictures");
  if (name == "video") return user_dir(G_USER_DIRECTORY_VIDEOS, "Videos");
  if (name == "public") return user_dir(G_USER_DIRECTORY_PUBLIC_SHARE, "Public");
  if (name == "template") return user_dir(G_USER_DIRECTORY_TEMPLATES, "Templates");
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "config") return std::string(g_get_user_config_dir());
  // Both names give the same folder, as do "appData" and "appLocalData" below.
  if (name == "data" || name == "localData") return std::string(g_get_user_data_dir());
  if (name == "runtime") {
    // A null folder falls through the remaining comparisons, none of which match, and ends as
    // "unknown path".
    if (const char* dir = g_get_user_runtime_dir()) return std::string(dir);
  }
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "font") return (fs::path(g_get_user_data_dir()) / "fonts").string();
  if (name == "appData" || name == "appLocalData") return app.app_data_dir().string();
  // The identifier keeps applications apart: "/home/u/.config" and "org.example.app" give
  // "/home/u/.config/org.example.app".
  if (name == "appConfig") return (fs::path(g_get_user_config_dir()) / id).string();
  if (name == "appCache") return (fs::path(g_get_user_cache_dir()) / id).string();
  if (name == "appLog") return (app.app_data_dir() / "logs").string();
  if (name == "executable" || name == "resource") return app.executable_dir().string();
  return std::unexpected("unknown path");
}

std::expected<std::vector<std::string>, std::string> string_list(const Invocation& call,
                                                                 std::string_view command) {
  return support::Args(call, command).string_list("paths");
}

class CorePathPlugin final : public Plugin {
 public:
  std::string name() const override { return "path"; }

  bool handle(AppHandle& app, std::string_view command, Invocation& call) override {
    Args args(call, command);
    // Runs `f` only when the "path" argument could be read; otherwise the argument's error becomes
    // the result. The commands that take one path share it, so they report a bad argument alike.
    auto text = [&](auto&& f) -> Result {
      auto path = args.string("path");
      if (!path) return std::unexpected(path.error());
      return f(*path);
    };
    Result r;
    if (command == "resolve_directory") {
      auto dir = args.string("directory");
      if (!dir) {
        r = std::unexpected(dir.error());
      } else if (auto base = base_directory(app, *dir); !base) {
        r = std::unexpected(base.error());
      } else {
        auto sub = args.optional_string("path");
        if (!sub) {
          r = std::unexpected(sub.error());
        } else {
          // Three outcomes of the optional argument meet here: an error was handled above, while
          // an absent or empty "path" gives the bare folder, and "a/b" is joined below it.
          r = (sub->has_value() && !(*sub)->empty()) ? paths::join({*base, **sub}) : *base;
        }
      }
    } else if (command == "join") {
      auto list = string_list(call, command);
      // Both arms are wrapped in Result because text and std::unexpected have no common type for
      // the conditional operator.
      r = list ? Result(paths::join(*list)) : Result(std::unexpected(list.error()));
    } else if (command == "resolve") {
      auto list = string_list(call, command);
      std::error_code ec;
      // With an error_code, a failure yields an empty path and does not throw, so resolve then
      // works with an empty working folder.
      const auto cwd = fs::current_path(ec).string();
      r = list ? Result(paths::resolve(*list, cwd)) : Result(std::unexpected(list.error()));
    } else if (command == "normalize") {
      r = text([](const std::string& p) -> Result { return paths::normalize(p); });
    } else if (command == "dirname") {
      r = text([](const std::string& p) -> Result {
        auto d = paths::dirname(p);
        return d ? Result(*d) : Result(std::unexpected(d.error()));
      });
    } else if (command == "extname") {
      r = text([](const std::string& p) -> Result {
        auto e = paths::extname(p);
        return e ? Result(*e) : Result(std::unexpected(e.error()));
      });
    } else if (command == "basename") {
      auto ext = args.optional_string("ext");
      r = text([&](const std::string& p) -> Result {
        // An "ext" that is absent or could not be read becomes the empty string.
        auto b = paths::basename(p, ext && *ext ? **ext : std::string());
        return b ? Result(*b) : Result(std::unexpected(b.error()));
      });
    } else if (command == "is_absolute") {
      // Judges the text alone, without touching the file system: "/a" gives true and "a/b" false.
      r = text([](const std::string& p) -> Result { return fs::path(p).is_absolute(); });
    } else {
      return false;
    }
    if (r) {
      call.responder.resolve(std::move(*r));
    } else {
      call.responder.reject(std::move(r.error()));
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_path_plugin() { return std::make_unique<CorePathPlugin>(); }

}  // namespace shell::plugins
