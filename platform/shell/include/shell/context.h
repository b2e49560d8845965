#pragma once
// The application context: compiled-in configuration handed to the shell's build.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invocation.h"
#include "shell/json.h"

namespace shell {

struct EmbeddedAsset {
  std::string_view brotli;     // compressed bytes
  std::size_t size = 0;        // uncompressed size
  std::string_view mime_type;  // as served
};

// The built web UI: files keyed by path ("/index.html"), plus the CSP hashes of each page
// ("'sha256-…'" sources for script-src and style-src).
struct AssetTable {
  std::map<std::string, EmbeddedAsset, std::less<>> files;
  std::map<std::string, std::vector<std::string>, std::less<>> script_hashes;  // by page path
  std::map<std::string, std::vector<std::string>, std::less<>> style_hashes;   // by page path
};

struct WindowConfig {
  std::string label;
  std::string url;  // page path such as "index.html"
  std::string title;
  double width = 800;
  double height = 600;
  bool overlay_title_bar = false;
  bool hidden_title = false;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;  // kept out of the taskbar and the pager
  bool focus = true;
  bool resizable = true;
  std::optional<std::pair<int, int>> position;  // outer position, physical pixels
  bool visible = true;  // false: created hidden, shown later through Window::show
};

// Admits or refuses a plugin command for a window. Own commands never pass through it.
class PermissionChecker {
 public:
  virtual ~PermissionChecker() = default;
  // plugin: "fs", command: "read_dir". Refusal: the exact text the page receives.
  virtual std::expected<Admission, std::string> admit(std::string_view window_label,
                                                      std::string_view plugin,
                                                      std::string_view command) const = 0;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  // Base content-security policy; the shell adds each page's hashes and its own nonces to
  // script-src and style-src when it serves a ".html" asset.
  std::string content_security_policy;
  std::vector<std::string> helper_programs;            // "binaries/brixel", "binaries/vantor"
  std::vector<std::uint8_t> default_window_icon_rgba;  // 32 x 32 x 4
  std::shared_ptr<const AssetTable> assets;
  std::shared_ptr<const PermissionChecker> permissions;
};

}  // namespace shell
