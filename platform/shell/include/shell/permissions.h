#pragma once
// The permission system of plugin commands: manifests of permissions and sets, capabilities that
// give windows permissions, their resolution into per-command grants with scopes, and the checker
// that admits or refuses a plugin command for a window. Pure logic, no platform calls.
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

namespace shell::acl {

// A scope entry: a map with one text field, {"url": pattern} or {"path": pattern}.
using ScopeValue = Json;

struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<ScopeValue>> allow_scope;
  std::optional<std::vector<ScopeValue>> deny_scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of the same manifest, or "KEY:identifier" of another one.
  std::vector<std::string> members;
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<Json> global_scope_schema;
};

// Manifest key ("fs", "core:window", "clerk") → manifest, in byte order of the key.
using Catalogue = std::map<std::string, Manifest>;

// A capability's reference to a permission or set ("fs:allow-read-dir", "http:default"), with the
// scope entries that the capability attaches to it.
struct PermissionRef {
  std::string name;
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // glob patterns over window labels
  std::vector<PermissionRef> permissions;
};

struct CommandGrant {
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  bool local = true;                  // only the application's own pages
  std::optional<std::uint64_t> scope;
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct Scope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct ResolvedCapabilities {
  // "plugin:NAME|command" → grants, in byte order of the key.
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope> global_scopes;  // by IPC plugin name
  bool own_command_check = false;
};

// "plugin:window|start_dragging" for manifest "core:window" and command "start_dragging".
std::string command_key(std::string_view manifest_key, std::string_view command);
// The IPC plugin name of a manifest key: "core:window" → "window", "fs" → "fs".
std::string_view plugin_name(std::string_view manifest_key);

// Turns the capabilities into the grant tables, capabilities in the given order, references in
// written order, sets followed member by member. Fails on a reference to an unknown manifest,
// permission or set, or on a set that contains itself.
std::expected<ResolvedCapabilities, std::string> resolve_capabilities(
    const Catalogue& catalogue, const std::vector<Capability>& capabilities);

// Glob patterns over labels: "*" any run, "?" one character, "[...]" a class ("[!...]" negated),
// "\" escapes the next character.
std::expected<void, std::string> check_glob(std::string_view pattern);
bool glob_match(std::string_view pattern, std::string_view text);

// The checker of the application context. Fails when a window pattern does not parse.
std::expected<std::shared_ptr<const PermissionChecker>, std::string> make_permission_checker(
    Catalogue catalogue, ResolvedCapabilities resolved);

// Scope entries of plugins.

// A URL pattern of the opener and HTTP plugins: "*" matches any run of characters, "/" included;
// every other character stands for itself. The URL's scheme is compared in lower case.
bool url_pattern_match(std::string_view pattern, std::string_view url);
// A path pattern: "**" matches any run (across "/"), "*" and "?" stay within one component.
bool path_pattern_match(std::string_view pattern, std::string_view path);

// Whether `value` is admitted by the entries of field `field` ("url" or "path"): it matches an
// allowed entry and no denied one. `match` is url_pattern_match or path_pattern_match.
bool scope_admits_value(const Admission& admission, std::string_view field, std::string_view value,
                        bool (*match)(std::string_view, std::string_view));

}  // namespace shell::acl
