#pragma once
// The application context of ulmio-app: identity, windows, security policy, helper programs,
// default icon and the permission checker, all compiled in. Built once at start-up.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "shell/json.h"

namespace ulmio::manifest {

inline constexpr std::string_view kProductName = "Ulmio";
inline constexpr std::string_view kVersion = "0.6.2";
// Origins of the shell's own schemes, as pages see them.
inline constexpr std::string_view kAssetProtocolOrigin = "customprotocol://localhost";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};
// "MAJOR.MINOR.PATCH[-pre][+build]", numbers without leading zeros.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
};
// An absolute hierarchical URL: "scheme://host[:port][/path]".
std::expected<Url, std::string> parse_url(std::string_view text);

struct SecuritySettings {
  std::string csp;
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool asset_protocol = false;
  std::vector<std::string> asset_protocol_scope;  // empty
  std::string ipc_pattern = "direct";
  std::map<std::string, std::string> headers;  // none
};

struct Configuration {
  // identity
  std::string product_name;
  std::string version;
  std::string identifier;
  // application
  std::vector<shell::WindowConfig> windows;
  SecuritySettings security;
  bool macos_private_api = true;
  bool global_api_object = false;
  bool gtk_application_id = false;
  // build
  Url dev_url;
  std::string frontend_dist;
  // bundle
  std::vector<std::string> icons;
  std::vector<std::string> helper_programs;
  // plugin configuration: empty, every plugin runs with its defaults
  std::map<std::string, shell::Json> plugins;
};

// The content-security policy of every page, before the shell adds a page's hashes.
std::string content_security_policy(std::string_view auth_frontend_origin);

// The window "main".
shell::WindowConfig main_window();

std::expected<Configuration, std::string> configuration();

inline constexpr std::size_t kIconSide = 32;
// The default window icon: 32 x 32 RGBA pixels.
const std::array<std::uint8_t, kIconSide * kIconSide * 4>& default_window_icon();

// The context handed to the shell's build. `assets` is the embedded web UI, moved in unchanged.
// Fails when one of the fixed texts (version, development URL, window patterns) does not parse.
std::expected<shell::AppContext, std::string> build_context(
    std::shared_ptr<const shell::AssetTable> assets);

}  // namespace ulmio::manifest
