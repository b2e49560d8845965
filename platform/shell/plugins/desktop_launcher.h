#pragma once
// How the opener reaches the desktop: the default handler of a URI, and the file manager showing
// items. The real one uses GIO and the session bus; tests put a recorder in its place.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace shell::plugins {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // Opens `uri` with the desktop's default handler for it.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // Opens the file or folder `path` (absolute) with the desktop's default application.
  virtual std::expected<void, std::string> open_path(const std::string& path) = 0;
  // Shows `paths` (absolute) selected in the file manager.
  virtual std::expected<void, std::string> reveal(const std::vector<std::string>& paths) = 0;
};

std::shared_ptr<DesktopLauncher> make_gio_launcher();

std::unique_ptr<Plugin> make_opener_plugin(std::shared_ptr<DesktopLauncher> launcher);

}  // namespace shell::plugins
