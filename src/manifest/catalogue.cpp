// The permission catalogue and window capabilities, written out as data. Nothing here reads a
// file: each manifest is assembled from the constant command lists below.
#include "manifest/catalogue.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ulmio::manifest {
namespace {

using shell::Json;
using shell::acl::Catalogue;
using shell::acl::Manifest;
using shell::acl::Permission;
using shell::acl::PermissionSet;
using Names = std::span<const std::string_view>;

// "read_text_file" → "read-text-file".
std::string kebab(std::string_view command) {
  // The change is made on a copy, because callers need both spellings: the dashed one goes into
  // permission identifiers, the underscored one stays in the command lists. A name without
  // underscores, such as "emit", comes back as it is.
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Copies the views into strings that own their text, in the same order and with duplicates kept.
// This overload takes the constant arrays; the one below takes a list written in place, as in
// strings({"write_file", "open", "write"}).
std::vector<std::string> strings(Names names) { return {names.begin(), names.end()}; }
std::vector<std::string> strings(std::initializer_list<std::string_view> names) {
  return {names.begin(), names.end()};
}

// Stores a permission under its own identifier, so that key and identifier agree. A second
// permission with the same identifier silently replaces the first, so identifiers have to be
// distinct within one manifest.
void add_permission(Manifest& m, Permission p) {
  // The key is a copy taken first: p itself is moved into the map by the next call, and the stored
  // permission must still have its identifier.
  auto id = p.identifier;
  m.permissions.insert_or_assign(std::move(id), std::move(p));
}

// The "allow-"/"deny-" pair of every command.
void add_command_pairs(Manifest& m, Names commands) {
  // Permission is filled by position: identifier, allowed commands, denied commands, then two
  // lists left empty here. For "read_text" the loop adds "allow-read-text" with the command in the
  // second place and "deny-read-text" with it in the third. Reordering the struct's members would
  // change what these lines mean.
  for (auto command : commands) {
    add_permission(m, Permission{"allow-" + kebab(command), {std::string(command)}, {}, {}, {}});
    add_permission(m, Permission{"deny-" + kebab(command), {}, {std::string(command)}, {}, {}});
  }
}

// Replaces the whole default set, so a single call has to give all the members. Names are stored
// as given and not compared with the manifest's permissions, so a misspelt one goes unnoticed at
// this point.
void set_default(Manifest& m, std::vector<std::string> members) {
  m.default_set = PermissionSet{"default", "", std::move(members)};
}

// A default set made of the "allow-" permissions of `commands`, in that order.
std::vector<std::string> allow_all(Names commands) {
  // The identifiers are built with the same prefix and the same kebab() as in add_command_pairs;
  // if the two spellings drifted apart, a default set would name permissions that don't exist.
  // {"exit", "restart"} becomes {"allow-exit", "allow-restart"}.
  std::vector<std::string> out;
  for (auto command : commands) out.push_back("allow-" + kebab(command));
  return out;
}

// A manifest whose default set allows `defaults` among `commands`.
Manifest command_manifest(Names commands, Names defaults) {
  // `defaults` has to be a subset of `commands`: an extra name would put an "allow-" identifier
  // into the default set for which no pair was added. An empty `defaults` is valid and gives a
  // default set without members, so that each command must be granted by name.
  Manifest m;
  add_command_pairs(m, commands);
  set_default(m, allow_all(defaults));
  return m;
}

// Scope entries are objects with a single key, and the key tells the kinds apart: file patterns go
// under "path", addresses under "url". The file system manifest uses the first, the opener
// manifest the second, and window_capabilities() both.
Json path_entry(std::string pattern) { return Json{{"path", std::move(pattern)}}; }
Json url_entry(std::string pattern) { return Json{{"url", std::move(pattern)}}; }

// --- core command groups ---------------------------------------------------------------------

constexpr std::string_view kAppCommands[] = {"version",
                                             "name",
                                             "shell_version",
                                             "identifier",
                                             "bundle_type",
                                             "register_listener",
                                             "remove_listener",
                                             "app_show",
                                             "app_hide",
                                             "default_window_icon",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "fetch_data_store_identifiers",
                                             "remove_data_store"};
// Half of the fourteen commands: the facts about the application and the two listener commands.
// Showing or hiding the application, its theme, icon and dock state, and the data stores stay
// outside the default and need a grant of their own.
constexpr std::string_view kAppDefaults[] = {"version",        "name",        "shell_version",
                                             "identifier",     "bundle_type", "register_listener",
                                             "remove_listener"};

// This list serves as both the commands and the defaults of its manifest, so a command added here
// is at once part of "core:event:default", and through it of "core:default". The image, menu,
// path, resources and tray lists below work the same way.
constexpr std::string_view kEventCommands[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageCommands[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Names such as "new" and "set_icon" also occur in other groups. They don't collide, because each
// group gets a manifest of its own and "allow-new" is stored once in each.
constexpr std::string_view kMenuCommands[] = {"new",
                                              "append",
                                              "prepend",
                                              "insert",
                                              "remove",
                                              "remove_at",
                                              "items",
                                              "get",
                                              "popup",
                                              "create_default",
                                              "set_as_app_menu",
                                              "set_as_window_menu",
                                              "text",
                                              "set_text",
                                              "is_enabled",
                                              "set_enabled",
                                              "set_accelerator",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_as_help_menu_for_nsapp",
                                              "is_checked",
                                              "set_checked",
                                              "set_icon"};

constexpr std::string_view kPathCommands[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute"};

constexpr std::string_view kResourcesCommands[] = {"close"};

constexpr std::string_view kTrayCommands[] = {"new",
                                              "get_by_id",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_menu",
                                              "set_tooltip",
                                              "set_title",
                                              "set_visible",
                                              "set_temp_dir_path",
                                              "set_icon_as_template",
                                              "set_show_menu_on_left_click"};

constexpr std::string_view kWebviewCommands[] = {"get_all_webviews",
                                                 "webview_position",
                                                 "webview_size",
                                                 "internal_toggle_devtools",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "webview_close",
                                                 "webview_show",
                                                 "webview_hide",
                                                 "set_webview_size",
                                                 "set_webview_position",
                                                 "set_webview_focus",
                                                 "set_webview_zoom",
                                                 "set_webview_background_color",
                                                 "set_webview_auto_resize",
                                                 "reparent",
                                                 "clear_all_browsing_data",
                                                 "print"};
// Three queries and the devtools toggle. The other fourteen commands, which create, close, move or
// restyle webviews, clear browsing data or print, get their "allow-" and "deny-" pairs but aren't
// in the default set.
constexpr std::string_view kWebviewDefaults[] = {"get_all_webviews", "webview_position",
                                                 "webview_size", "internal_toggle_devtools"};

// The two halves matter for the defaults: the first is repeated in kWindowDefaults, the second is
// not. A command from the second half, such as "start_dragging", therefore has to be named in a
// capability, as window_capabilities() does for both windows.
constexpr std::string_view kWindowCommands[] = {
    // queries
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
    "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "theme", "is_always_on_top", "internal_toggle_maximize",
    // changes
    "create", "center", "request_user_attention", "set_enabled", "set_resizable", "set_maximizable",
    "set_minimizable", "set_closable", "set_title", "maximize", "unmaximize", "minimize",
    "unminimize", "show", "hide", "close", "destroy", "set_decorations", "set_shadow",
    "set_effects", "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces",
    "set_content_protected", "set_size", "set_min_size", "set_max_size", "set_size_constraints",
    "set_position", "set_fullscreen", "set_focus", "set_skip_taskbar", "set_cursor_grab",
    "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events",
    "start_dragging", "start_resize_dragging", "set_progress_bar", "set_badge_count",
    "set_badge_label", "set_overlay_icon", "set_icon", "set_title_bar_style", "set_theme",
    "set_background_color", "toggle_maximize", "internal_on_mousemove", "internal_on_mousedown"};
// Repeats the "queries" half of kWindowCommands, 26 names in the same order. Nothing ties the two
// lists together, so a query added above becomes a default only when it is added here as well.
constexpr std::string_view kWindowDefaults[] = {"get_all_windows",    "scale_factor",
                                                "inner_position",     "outer_position",
                                                "inner_size",         "outer_size",
                                                "is_fullscreen",      "is_minimized",
                                                "is_maximized",       "is_focused",
                                                "is_decorated",       "is_resizable",
                                                "is_maximizable",     "is_minimizable",
                                                "is_closable",        "is_visible",
                                                "is_enabled",         "title",
                                                "current_monitor",    "primary_monitor",
                                                "monitor_from_point", "available_monitors",
                                                "cursor_position",    "theme",
                                                "is_always_on_top",   "internal_toggle_maximize"};

// --- plugins ---------------------------------------------------------------------------------

constexpr std::string_view kClipboardCommands[] = {"read_text",   "write_text", "read_image",
                                                   "write_image", "write_html", "clear"};

// All five commands are defaults, but the list says nothing about addresses. The limit to https
// comes from the entry that window_capabilities() attaches to "http:default".
constexpr std::string_view kHttpCommands[] = {"fetch", "fetch_cancel", "fetch_send",
                                              "fetch_read_body", "fetch_cancel_body"};

constexpr std::string_view kNotificationCommands[] = {"notify",
                                                      "request_permission",
                                                      "is_permission_granted",
                                                      "register_action_types",
                                                      "register_listener",
                                                      "cancel",
                                                      "get_pending",
                                                      "remove_active",
                                                      "get_active",
                                                      "check_permissions",
                                                      "show",
                                                      "batch",
                                                      "list_channels",
                                                      "delete_channel",
                                                      "create_channel",
                                                      "permission_state"};

// These go through opener_manifest() and not command_manifest(), because the default set there
// also needs a permission made of URL patterns, which command_manifest() can't add.
constexpr std::string_view kOpenerCommands[] = {"open_url", "open_path", "reveal_item_in_dir"};

constexpr std::string_view kOsCommands[] = {"os_type", "platform", "family",   "version",
                                            "arch",    "locale",   "hostname", "exe_extension"};
// Every command above except "hostname", which a capability has to grant separately with
// "allow-hostname".
constexpr std::string_view kOsDefaults[] = {"os_type", "platform", "family",       "version",
                                            "arch",    "locale",   "exe_extension"};

constexpr std::string_view kPositionerCommands[] = {"move_window", "move_window_constrained",
                                                    "set_tray_icon_state"};

constexpr std::string_view kProcessCommands[] = {"exit", "restart"};

// Only "open" is a default. Starting programs, writing to their input and killing them each take a
// separate grant, and neither window capability below refers to the "shell" manifest at all.
constexpr std::string_view kShellDefaults[] = {"open"};
constexpr std::string_view kShellCommands[] = {"execute", "spawn", "stdin_write", "kill", "open"};

constexpr std::string_view kStoreCommands[] = {"load",    "get_store", "set",    "get",  "has",
                                               "delete",  "clear",     "reset",  "keys", "values",
                                               "entries", "length",    "reload", "save"};

constexpr std::string_view kWindowStateCommands[] = {"save_window_state", "restore_state",
                                                     "filename"};

// --- file system -----------------------------------------------------------------------------

// What reads: every command of "read-all", in the order the sets list them; the smaller read
// sets are picked from it.
constexpr std::string_view kFsReadAll[] = {"read_dir",
                                           "read_file",
                                           "read",
                                           "open",
                                           "read_text_file",
                                           "read_text_file_lines",
                                           "read_text_file_lines_next",
                                           "seek",
                                           "stat",
                                           "lstat",
                                           "fstat",
                                           "exists",
                                           "watch",
                                           "unwatch",
                                           "size"};
// What changes files, besides "open" (which reads and writes).
constexpr std::string_view kFsChanges[] = {"mkdir",      "create",         "copy_file", "remove",
                                           "rename",     "truncate",       "ftruncate", "write",
                                           "write_file", "write_text_file"};

// The commands of `from` that are (or, for `except`, are not) among `names`, in `from`'s order.
std::vector<std::string> only(const std::vector<std::string>& from,
                              std::initializer_list<std::string_view> names) {
  // Walking `from` and not `names` is what keeps the order: names {"exists", "read_dir"} picked
  // from kFsReadAll still give {"read_dir", "exists"}. A name that `from` lacks is dropped
  // silently, so a typing slip makes the resulting permission smaller.
  std::vector<std::string> out;
  for (const auto& c : from) {
    if (std::ranges::find(names, c) != names.end()) out.push_back(c);
  }
  return out;
}
std::vector<std::string> except(const std::vector<std::string>& from,
                                std::initializer_list<std::string_view> names) {
  // The opposite risk to only(): a misspelt name here excludes nothing, and the command that was
  // meant to be left out stays in the permission.
  std::vector<std::string> out;
  for (const auto& c : from) {
    if (std::ranges::find(names, c) == names.end()) out.push_back(c);
  }
  return out;
}
// Takes `a` by value so that it can append to its own copy and hand that back; the caller's list
// is unchanged. Duplicates aren't removed, so callers pass lists that don't overlap.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The base directories that path-scope permissions and sets exist for, each with the path
// variable its entries start with. "app" stands for the application's own directories together.
struct BaseDirectory {
  // Ends the identifiers built for the directory: "log" gives "scope-log" and starts the sets at
  // "allow-log". It has to be unique in the table, or a later directory would replace the earlier
  // one's entries.
  std::string_view name;
  // Stored in the scope entries as text, "$" included; nothing in this code expands it.
  std::string_view variable;
};
constexpr std::array<BaseDirectory, 24> kFsBaseDirectories = {{
    {"appcache", "$APPCACHE"}, {"appconfig", "$APPCONFIG"},
    {"appdata", "$APPDATA"},   {"applocaldata", "$APPLOCALDATA"},
    {"applog", "$APPLOG"},     {"audio", "$AUDIO"},
    {"cache", "$CACHE"},       {"config", "$CONFIG"},
    {"data", "$DATA"},         {"desktop", "$DESKTOP"},
    {"document", "$DOCUMENT"}, {"download", "$DOWNLOAD"},
    {"exe", "$EXE"},           {"font", "$FONT"},
    {"home", "$HOME"},         {"localdata", "$LOCALDATA"},
    {"log", "$LOG"},           {"picture", "$PICTURE"},
    {"public", "$PUBLIC"},     {"resource", "$RESOURCE"},
    {"runtime", "$RUNTIME"},   {"temp", "$TEMP"},
    {"template", "$TEMPLATE"}, {"video", "$VIDEO"},
}};
// The five variables that the "app" group covers at once. Each also has its own row in the table
// above, so one directory can be granted without the other four.
constexpr std::string_view kFsAppVariables[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                "$APPCACHE", "$APPLOG"};

// The three path-scope permissions and six sets of one directory (or of the "app" group).
void add_directory_scopes(Manifest& m, std::string_view name, Names variables) {
  // "scope-" and "allow-" keep the two kinds of identifier apart: permissions that hold paths
  // start with the first, the sets that combine them with commands start with the second.
  const std::string base = "scope-" + std::string(name);
  std::vector<Json> direct, index, recursive;
  for (auto v : variables) {
    const std::string var(v);
    direct.push_back(path_entry(var));
    direct.push_back(path_entry(var + "/*"));
    index.push_back(path_entry(var));
    recursive.push_back(path_entry(var));
    recursive.push_back(path_entry(var + "/**"));
  }
  // The entries go into the fourth place of Permission and both command lists stay empty. Such a
  // permission names paths but allows no command, which is why the sets below pair it with a
  // command group.
  add_permission(m, Permission{base, {}, {}, std::move(direct), {}});
  add_permission(m, Permission{base + "-index", {}, {}, std::move(index), {}});
  add_permission(m, Permission{base + "-recursive", {}, {}, std::move(recursive), {}});

  const std::string allow = "allow-" + std::string(name);
  // Takes its strings by value so that it can move them. The map key is copied from id beforehand,
  // because id itself is moved into the set by the same call.
  auto add_set = [&](std::string id, std::string group, std::string scope) {
    auto key = id;
    m.sets.insert_or_assign(std::move(key), PermissionSet{std::move(id), "", {group, scope}});
  };
  // "allow-log-read", for example, has the members "read-all" and "scope-log". The three command
  // groups named here are added by fs_manifest(), so renaming one there means changing it here
  // too.
  add_set(allow + "-read", "read-all", base);
  add_set(allow + "-read-recursive", "read-all", base + "-recursive");
  add_set(allow + "-write", "write-all", base);
  add_set(allow + "-write-recursive", "write-all", base + "-recursive");
  add_set(allow + "-meta", "read-meta", base + "-index");
  add_set(allow + "-meta-recursive", "read-meta", base + "-recursive");
}

Manifest fs_manifest() {
  Manifest m;
  const auto read_all = strings(kFsReadAll);
  // "open" is added because kFsChanges leaves it out, which gives eleven commands. It is then in
  // both "read-all" and "write-all".
  const auto write_all = joined(strings(kFsChanges), {"open"});
  // Built from kFsChanges and not from write_all, since read_all already has "open" and joined()
  // would keep it twice. Ten changes and fifteen reads make 25 distinct commands.
  const auto commands = joined(strings(kFsChanges), read_all);
  // The temporary vector holds views into `commands` and lives until the call returns. That is
  // long enough, because add_command_pairs copies each name into the permissions it stores.
  add_command_pairs(m, std::vector<std::string_view>(commands.begin(), commands.end()));
  // Reading lines goes on with the "next" command; writing a whole file opens and writes it.
  m.permissions["allow-read-text-file-lines"].allow_commands =
      strings({"read_text_file_lines", "read_text_file_lines_next"});
  // These two assignments alter permissions that add_command_pairs has just stored and so have to
  // come after it; run earlier, they would be overwritten. Indexing creates a missing key, so a
  // misspelt identifier would add an entry with no identifier of its own and leave the real one
  // unchanged. The "deny-" partners keep their single command.
  m.permissions["allow-write-file"].allow_commands = strings({"write_file", "open", "write"});

  // The groups from here to "write-files" list commands and no paths. They are the counterpart of
  // the "scope-" permissions, which list paths and no commands.
  add_permission(m, Permission{"read-all", read_all, {}, {}, {}});
  add_permission(m, Permission{"read-dirs", only(read_all, {"read_dir", "exists"}), {}, {}, {}});
  // Eleven of the fifteen read commands remain. "exists" and the stat family stay in, so those
  // commands are in "read-files" as well as in "read-meta".
  add_permission(
      m, Permission{
             "read-files", except(read_all, {"read_dir", "watch", "unwatch", "size"}), {}, {}, {}});
  add_permission(
      m, Permission{"read-meta",
                    only(read_all, {"read_dir", "stat", "lstat", "fstat", "exists", "size"}),
                    {},
                    {},
                    {}});
  add_permission(m, Permission{"write-all", write_all, {}, {}, {}});
  // Only "mkdir" is taken out. "remove", "rename" and "copy_file" are still part of this group, so
  // it covers more than writing file contents.
  add_permission(m, Permission{"write-files", except(write_all, {"mkdir"}), {}, {}, {}});
  add_permission(m, Permission{"scope", {}, {}, {}, {}});

  add_directory_scopes(m, "app", kFsAppVariables);
  // With the "app" group above this makes 25 calls, each adding three permissions and six sets: 75
  // permissions and 150 sets under distinct names.
  for (const auto& dir : kFsBaseDirectories) {
    // Wraps the one variable as a span of length 1, so that a single directory and the "app" group
    // go through the same function. The span points into the constant table and copies nothing.
    add_directory_scopes(m, dir.name, Names(&dir.variable, 1));
  }

  add_permission(
      m, Permission{"create-app-specific-dirs", strings({"mkdir", "scope-app-index"}), {}, {}, {}});
  add_permission(m, Permission{"read-app-specific-dirs-recursive",
                               joined(only(read_all, {"read_dir", "read_file", "read_text_file",
                                                      "read_text_file_lines",
                                                      "read_text_file_lines_next", "exists"}),
                                      {"scope-app-recursive"}),
                               {},
                               {},
                               {}});
  add_permission(m, Permission{"deny-webview-data-linux", {}, {}, {}, {}});
  add_permission(m, Permission{"deny-webview-data-windows", {}, {}, {}, {}});
  m.sets.insert_or_assign(
      "deny-default",
      PermissionSet{"deny-default", "", {"deny-webview-data-linux", "deny-webview-data-windows"}});

  // A default set may mix kinds: the first two members are permissions, while "deny-default" is
  // the key of a set in m.sets.
  set_default(m, {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
  return m;
}

constexpr std::string_view kClerkCommands[] = {"initialize", "get_client_authorization_header",
                                               "set_client_authorization_header"};

Manifest clerk_manifest() {
  Manifest m;
  add_command_pairs(m, kClerkCommands);
  // Gathers the three commands under one identifier, the only member of the default set. The names
  // are written out again, so a command added to kClerkCommands gets its own pair but joins this
  // group only if it is added here too.
  add_permission(m, Permission{"allow-client",
                               strings({"initialize", "get_client_authorization_header",
                                        "set_client_authorization_header"}),
                               {},
                               {},
                               {}});
  set_default(m, {"allow-client"});
  return m;
}

Manifest opener_manifest() {
  Manifest m;
  add_command_pairs(m, kOpenerCommands);
  // Holds URL patterns and no command, so alone it allows nothing to be called. It belongs with
  // "allow-open-url", which the default set lists beside it and which has a command but no
  // patterns.
  add_permission(m, Permission{"allow-default-urls",
                               {},
                               {},
                               std::vector<Json>{url_entry("mailto:*"), url_entry("tel:*"),
                                                 url_entry("http://*"), url_entry("https://*")},
                               {}});
  set_default(m, {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  return m;
}

}  // namespace

// Builds a new catalogue on each call and returns it by value, so callers share no state;
// build_context() asks for it twice. The keys are what the part before the last colon of a
// reference names: "fs:default" leads to "fs", "core:app:default" to "core:app".
Catalogue permission_catalogue() {
  Catalogue c;
  c.emplace("clerk", clerk_manifest());
  // With no defaults, the clipboard is closed until a capability names single commands. "main"
  // does so for reading and writing text, which leaves images, HTML and clearing ungranted.
  c.emplace("clipboard-manager", command_manifest(kClipboardCommands, Names{}));

  Manifest core;
  // "core" has no commands of its own; its default set points at the default sets of the nine
  // groups added below. A new group has to be listed here too, or "core:default" won't include it.
  set_default(core, {"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"});
  c.emplace("core", std::move(core));
  c.emplace("core:app", command_manifest(kAppCommands, kAppDefaults));
  c.emplace("core:event", command_manifest(kEventCommands, kEventCommands));
  c.emplace("core:image", command_manifest(kImageCommands, kImageCommands));
  c.emplace("core:menu", command_manifest(kMenuCommands, kMenuCommands));
  c.emplace("core:path", command_manifest(kPathCommands, kPathCommands));
  c.emplace("core:resources", command_manifest(kResourcesCommands, kResourcesCommands));
  c.emplace("core:tray", command_manifest(kTrayCommands, kTrayCommands));
  c.emplace("core:webview", command_manifest(kWebviewCommands, kWebviewDefaults));
  c.emplace("core:window", command_manifest(kWindowCommands, kWindowDefaults));

  c.emplace("fs", fs_manifest());
  c.emplace("http", command_manifest(kHttpCommands, kHttpCommands));
  c.emplace("notification", command_manifest(kNotificationCommands, kNotificationCommands));
  c.emplace("opener", opener_manifest());
  c.emplace("os", command_manifest(kOsCommands, kOsDefaults));
  c.emplace("positioner", command_manifest(kPositionerCommands, kPositionerCommands));
  c.emplace("process", command_manifest(kProcessCommands, kProcessCommands));
  c.emplace("shell", command_manifest(kShellCommands, kShellDefaults));
  c.emplace("store", command_manifest(kStoreCommands, kStoreCommands));
  c.emplace("window-state", command_manifest(kWindowStateCommands, kWindowStateCommands));
  return c;
}

std::vector<shell::acl::Capability> window_capabilities() {
  using shell::acl::Capability;
  using shell::acl::PermissionRef;
  // Makes a reference without scope entries. The three references in "main" that carry URL or path
  // patterns are written out as PermissionRef, with the patterns in the second place.
  auto ref = [](std::string name) { return PermissionRef{std::move(name), {}, {}}; };

  // This window gets one grant and not even "core:default", so the usual window queries and event
  // commands aren't among its permissions. Dragging has to be named because "start_dragging" is
  // missing from kWindowDefaults.
  Capability companion{"companion", {"companion"}, {ref("core:window:allow-start-dragging")}};

  // Linux: the user homes live under /home; file: URLs of application bundles have no meaning
  // here, so the opener is given web URLs only.
  Capability main{
      "main",
      {"main"},
      {
          ref("core:default"),
          ref("core:window:allow-start-dragging"),
          ref("clerk:default"),
          ref("clipboard-manager:allow-read-text"),
          ref("clipboard-manager:allow-write-text"),
          ref("fs:default"),
          ref("fs:allow-exists"),
          ref("fs:allow-read-dir"),
          ref("fs:allow-read-text-file"),
          ref("fs:allow-stat"),
          ref("fs:allow-write-text-file"),
          ref("opener:default"),
          PermissionRef{
              "opener:allow-open-url", {url_entry("https://*"), url_entry("http://*")}, {}},
          PermissionRef{"opener:allow-open-path", {path_entry("/home/**")}, {}},
          PermissionRef{"http:default", {url_entry("https://*")}, {}},
          ref("notification:default"),
          ref("os:default"),
          ref("positioner:default"),
          ref("process:default"),
          ref("store:default"),
          ref("window-state:default"),
      }};
  // The label "main" in the second capability has to equal the one that main_window() sets in
  // manifest.cpp, since the capability names its window by that label. The header promises this
  // order, with "companion" first.
  return {std::move(companion), std::move(main)};
}

}  // namespace ulmio::manifest
