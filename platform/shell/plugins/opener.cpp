// The opener plugin: opens URLs and paths with the desktop's default handlers, within the scopes
// that the window was given, and shows files in the file manager. Nothing goes through a shell.
#include <gio/gio.h>

#include <filesystem>

#include "base/glib_ptr.h"
#include "base/launch_context.h"
#include "desktop_launcher.h"
#include "plugin_support.h"
#include "shell/link_opener.h"
#include "shell/permissions.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

namespace fs = std::filesystem;
using support::Args;
using support::Result;

// The name serves twice in the ShowItems call: as the bus name that is addressed and as the
// interface that holds the method.
constexpr const char* kFileManagerBus = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

std::expected<std::string, std::string> file_uri(const std::string& path) {
  glib::ErrorPtr error;
  auto uri = glib::StrPtr::adopt(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) return std::unexpected(std::string(error.message()));
  return std::string(uri.view());
}

// Everything ends in a URI: open_path converts and goes through open_uri, and reveal converts each
// path before it asks the file manager.
class GioLauncher final : public DesktopLauncher {
 public:
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    glib::ErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), glib::user_launch_context().get(),
                                           error.out())) {
      return std::unexpected(std::string(error.message()));
    }
    return {};
  }

  std::expected<void, std::string> open_path(const std::string& path) override {
    auto uri = file_uri(path);
    if (!uri) return std::unexpected(uri.error());
    return open_uri(*uri);
  }

  // Needs at least one path, since the fallback reads the front of the list. One path that cannot
  // be converted ends the call before anything is shown.
  std::expected<void, std::string> reveal(const std::vector<std::string>& paths) override {
    std::vector<std::string> uris;
    for (const auto& p : paths) {
      auto uri = file_uri(p);
      if (!uri) return std::unexpected(uri.error());
      uris.push_back(std::move(*uri));
    }
    if (show_items(uris)) return {};
    // No file manager on the bus: open the folder that holds the first item instead.
    return open_path(fs::path(paths.front()).parent_path().string());
  }

 private:
  // False stands for every failure alike: no session bus, nobody answering to the name, an error
  // reply or a timeout. The error texts are dropped because reveal has a fallback for all of them.
  static bool show_items(const std::vector<std::string>& uris) {
    glib::ErrorPtr error;
    auto bus = glib::ObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& u : uris) g_variant_builder_add(&builder, "s", u.c_str());
    glib::ErrorPtr call_error;
    // "(ass)" reads as a tuple of a string array and a string. g_variant_new consumes the builder
    // and the call consumes the new variant, so neither is released here. The call blocks its
    // thread for up to 5000 ms.
    glib::VariantPtr reply(
        g_dbus_connection_call_sync(bus.get(), kFileManagerBus, kFileManagerPath, kFileManagerBus,
                                    "ShowItems", g_variant_new("(ass)", &builder, ""), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, call_error.out()));
    return reply != nullptr;
  }
};

// The path that is matched and opened: absolute, free of "..", with links resolved when it
// exists (a link must not carry a permitted name to a place outside the scope).
std::expected<fs::path, std::string> path_to_open(const std::string& given) {
  const fs::path p(given);
  // A relative path would depend on the working directory of the process. The error text is not
  // used: open_path only tests whether there is a target and words its own refusal.
  if (given.empty() || !p.is_absolute()) return std::unexpected("");
  // Whole components are compared, so a name such as "a..b" passes while "/a/../b" is refused.
  for (const auto& part : p) {
    if (part == "..") return std::unexpected("");
  }
  std::error_code ec;
  // canonical needs the path to exist. When it fails, the form cleaned as text alone is matched
  // and opened.
  auto canonical = fs::canonical(p, ec);
  if (ec) return p.lexically_normal();
  return canonical;
}

// Checks arguments and scopes, then leaves the opening to the launcher, which is handed in so that
// another one can take its place.
class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<DesktopLauncher> launcher)
      : launcher_(std::move(launcher)) {}

  std::string name() const override { return "opener"; }

  // A LinkOpener that is already managed is kept.
  std::expected<void, std::string> initialize(AppHandle& app) override {
    if (!app.state<LinkOpener>()) {
      // The local copy lets the lambda own a share of the launcher. Capturing the member would
      // capture `this` instead and tie the LinkOpener to the life of the plugin.
      auto launcher = launcher_;
      app.manage(std::make_shared<LinkOpener>(
          LinkOpener{[launcher](const std::string& url) { (void)launcher->open_uri(url); }}));
    }
    return {};
  }

  // False tells the caller that the command is not one of this plugin's; the responder is then
  // left untouched.
  bool handle(AppHandle&, std::string_view command, Invocation& call) override {
    if (command == "open_url") {
      support::answer(call.responder, [&] { return open_url(call); });
    } else if (command == "open_path") {
      support::answer(call.responder, [&] { return open_path(call); });
    } else if (command == "reveal_item_in_dir") {
      support::answer(call.responder, [&] { return reveal(call); });
    } else {
      return false;
    }
    return true;
  }

 private:
  // The string that is matched is the string that is opened, with no rewriting in between.
  Result open_url(const Invocation& call) {
    Args args(call, "open_url");
    auto url = args.string("url");
    if (!url) return std::unexpected(url.error());
    auto with = args.optional_string("with");
    if (!with) return std::unexpected(with.error());
    // No scope names a program, so naming one is never admitted.
    if (*with || !acl::scope_admits_value(call.admission, "url", *url, acl::url_pattern_match)) {
      return std::unexpected("Not allowed to open url " + *url);
    }
    if (auto r = launcher_->open_uri(*url); !r) {
      return std::unexpected("failed to open url " + *url + ": " + r.error());
    }
    return nullptr;
  }

  Result open_path(const Invocation& call) {
    Args args(call, "open_path");
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    auto with = args.optional_string("with");
    if (!with) return std::unexpected(with.error());
    auto target = path_to_open(*path);
    // The order matters: `target` may be read only after the test that it holds a path. Scope and
    // launcher both get the resolved path, so a link "/docs/a" to "/etc/b" is judged as "/etc/b".
    // The messages keep the path as the caller wrote it.
    if (*with || !target ||
        !acl::scope_admits_value(call.admission, "path", target->string(),
                                 acl::path_pattern_match)) {
      return std::unexpected("Not allowed to open path " + *path);
    }
    if (auto r = launcher_->open_path(target->string()); !r) {
      return std::unexpected("failed to open path " + *path + ": " + r.error());
    }
    return nullptr;
  }

  Result reveal(const Invocation& call) {
    std::vector<std::string> paths;
    // A null counts as absent, so {"paths": null, "path": "/a"} takes the single path.
    if (support::member(call.payload, "paths")) {
      auto listed = Args(call, "reveal_item_in_dir").string_list("paths");
      if (!listed) return std::unexpected(listed.error());
      paths = std::move(*listed);
    } else {
      auto path = Args(call, "reveal_item_in_dir").string("path");
      if (!path) return std::unexpected(path.error());
      paths.push_back(std::move(*path));
    }
    // An empty list is a success with nothing to do. It must end here, because the code below and
    // the launcher read the first element.
    if (paths.empty()) return nullptr;
    // All paths are checked before the launcher is called, so one missing item means that none is
    // shown. The error_code form of exists does not throw; a failed lookup counts as missing.
    for (auto& p : paths) {
      std::error_code ec;
      if (!fs::path(p).is_absolute() || !fs::exists(p, ec)) {
        return std::unexpected("failed to reveal " + p + ": no such file or directory");
      }
    }
    if (auto r = launcher_->reveal(paths); !r) {
      return std::unexpected("failed to reveal " + paths.front() + ": " + r.error());
    }
    return nullptr;
  }

  std::shared_ptr<DesktopLauncher> launcher_;
};

}  // namespace

std::shared_ptr<DesktopLauncher> make_gio_launcher() { return std::make_shared<GioLauncher>(); }

std::unique_ptr<Plugin> make_opener_plugin(std::shared_ptr<DesktopLauncher> launcher) {
  return std::make_unique<OpenerPlugin>(std::move(launcher));
}

std::unique_ptr<Plugin> make_opener_plugin() { return make_opener_plugin(make_gio_launcher()); }

}  // namespace shell::plugins
