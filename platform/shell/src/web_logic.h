#pragma once
// Pure pieces of serving pages and IPC: command names from IPC paths, page policies, asset
// look-up. No GTK or WebKit here, so they are tested without a display.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/page_policy.h"

namespace shell {

inline constexpr std::string_view kAssetScheme = "customprotocol";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kAssetOrigin = "customprotocol://localhost";

// Percent-decodes `text`; nullopt for a malformed escape ("%G1", a lone "%") or a decoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

// The command name of an IPC request path ("/plugin%3Aevent%7Clisten" → "plugin:event|listen").
std::optional<std::string> command_from_ipc_path(std::string_view path);

// The calls sent ahead in an IPC request's query: "ahead=" and a percent-encoded JSON array of
// [command, args object] pairs (other parameters are ignored). Empty without one; nullopt when
// it is malformed.
std::optional<std::vector<AheadCall>> ahead_calls_from_ipc_query(std::string_view query);

// "plugin:NAME|cmd" split into NAME and cmd; nullopt for any other name.
struct PluginCommand {
  std::string plugin;
  std::string command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

// The asset for a request path: an exact match first; else "/" and paths without an extension
// in their last segment are the app's entry "/index.html" (client-side routes). nullopt: 404.
struct ResolvedAsset {
  std::string key;
  const EmbeddedAsset* asset = nullptr;
};
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path);

// True when `path` names an HTML page (gets a policy header).
bool is_html_path(std::string_view path);

// Decompresses a brotli stream; nullopt when it is corrupt or not `expected_size` long.
std::optional<std::string> brotli_decode(std::string_view compressed, std::size_t expected_size);

// Whether a window whose page process ended unexpectedly reloads its page. A page that dies
// again within `kRendererCrashWindow` of the last reload is left alone, so a page that always
// crashes does not spin.
inline constexpr std::chrono::seconds kRendererCrashWindow{10};
bool reload_after_renderer_crash(std::optional<std::chrono::steady_clock::time_point> last_reload,
                                 std::chrono::steady_clock::time_point now);

// Where the window's own buttons float over a page that reaches the top edge (an overlaid title
// bar). The page reads them as CSS custom properties on its root element and keeps its own
// controls out of that corner: "--window-controls-left" / "--window-controls-right" (the
// covered width from that edge, 0 on the other side) and "--window-controls-height".
struct ControlsRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
struct ControlsInsets {
  int left = 0;
  int right = 0;
  int height = 0;
  bool operator==(const ControlsInsets&) const = default;
};
ControlsInsets controls_insets(ControlsRect controls, int view_width);
// The script that sets the insets on the page's root element (it does nothing before the
// document has one).
std::string controls_insets_script(ControlsInsets insets);

}  // namespace shell
