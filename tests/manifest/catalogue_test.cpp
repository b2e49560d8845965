// The permission catalogue: keys, per-command permissions, default sets, the file-system
// manifest's groups, scopes and sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "manifest/catalogue.h"

namespace {

using shell::acl::Catalogue;

// Built once, on the first call, and shared by the tests in this process. References into it, such
// as the `m` and `fs` used below, therefore stay valid for the whole run.
const Catalogue& catalogue() {
  static const Catalogue c = ulmio::manifest::permission_catalogue();
  return c;
}

// The command keys that granting `reference` to one window gives it.
std::set<std::string> granted_by(const std::string& reference) {
  // One capability "t" for window "w" holding a single reference, with the two fields after the
  // reference left empty, so what resolves comes from the catalogue alone.
  auto resolved = shell::acl::resolve_capabilities(
      catalogue(), {shell::acl::Capability{"t", {"w"}, {{reference, {}, {}}}}});
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed
  // resolution the caller gets an empty set, yet this line has already failed the test, so a check
  // for "grants nothing" cannot pass by accident.
  EXPECT_TRUE(resolved.has_value()) << (resolved ? "" : resolved.error());
  std::set<std::string> keys;
  if (resolved) {
    // Only the keys are kept. The sorted set makes comparisons with keys_of independent of the
    // order in which commands are listed.
    for (const auto& [key, grants] : resolved->allowed) keys.insert(key);
  }
  return keys;
}

// Spells keys the way resolution does: keys_of("app", {"version"}) gives "plugin:app|version". The
// plugin name carries no "core:" prefix, even though the matching manifest key is "core:app".
std::set<std::string> keys_of(const std::string& plugin, std::vector<std::string> commands) {
  std::set<std::string> out;
  for (const auto& c : commands) out.insert("plugin:" + plugin + "|" + c);
  return out;
}

TEST(Catalogue, HoldsTheTwentyTwoManifestsInKeyOrder) {
  std::vector<std::string> keys;
  // Keys are taken in iteration order and compared as a vector, so a missing, extra or misplaced
  // manifest fails. A new manifest needs an entry here and, if it has commands, one in the counts
  // table of EveryCommandHasItsPairOfPermissions.
  for (const auto& [key, manifest] : catalogue()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"clerk",
                                            "clipboard-manager",
                                            "core",
                                            "core:app",
                                            "core:event",
                                            "core:image",
                                            "core:menu",
                                            "core:path",
                                            "core:resources",
                                            "core:tray",
                                            "core:webview",
                                            "core:window",
                                            "fs",
                                            "http",
                                            "notification",
                                            "opener",
                                            "os",
                                            "positioner",
                                            "process",
                                            "shell",
                                            "store",
                                            "window-state"}));
  for (const auto& [key, manifest] : catalogue()) {
    SCOPED_TRACE(key);
    // Must stay an ASSERT: the next two lines dereference the optional. It ends the test at the
    // first manifest without a default set, leaving later ones unchecked.
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    // Named sets besides the default one belong to "fs" alone;
    // FileSystemManifestGroupsScopesAndSets checks those.
    if (key != "fs") EXPECT_TRUE(manifest.sets.empty());
    for (const auto& [id, permission] : manifest.permissions) {
      // The identifier is stored twice, as map key and inside the permission, and the two must
      // agree.
      EXPECT_EQ(id, permission.identifier);
      EXPECT_FALSE(permission.deny_scope.has_value());
    }
  }
}

// Follows one small manifest from its permissions through its default set to the resolved keys.
// Three commands give six allow and deny permissions, and "allow-client" is the seventh, bundling
// all three commands with no deny counterpart.
TEST(Catalogue, SignInManifestIsBare) {
  const auto& m = catalogue().at("clerk");
  std::vector<std::string> ids;
  for (const auto& [id, p] : m.permissions) {
    ids.push_back(id);
    EXPECT_FALSE(p.allow_scope.has_value()) << id;
  }
  // The ids were collected in map order, so this list has to stay sorted, with the "allow-" ids
  // before the "deny-" ones.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"allow-client", "allow-get-client-authorization-header",
                                      "allow-initialize", "allow-set-client-authorization-header",
                                      "deny-get-client-authorization-header", "deny-initialize",
                                      "deny-set-client-authorization-header"}));
  EXPECT_EQ(m.default_set->members, std::vector<std::string>{"allow-client"});
  EXPECT_EQ(m.permissions.at("allow-client").allow_commands,
            (std::vector<std::string>{"initialize", "get_client_authorization_header",
                                      "set_client_authorization_header"}));
  EXPECT_EQ(m.permissions.at("allow-initialize").allow_commands,
            std::vector<std::string>{"initialize"});
  EXPECT_EQ(m.permissions.at("deny-initialize").deny_commands,
            std::vector<std::string>{"initialize"});
  EXPECT_TRUE(m.permissions.at("deny-initialize").allow_commands.empty());
  // Resolution has to go through two levels here: the default set names only "allow-client", which
  // in turn lists the three commands.
  EXPECT_EQ(granted_by("clerk:default"),
            keys_of("clerk", {"initialize", "get_client_authorization_header",
                              "set_client_authorization_header"}));
}

// Every command has "allow-x-y" allowing it and "deny-x-y" denying it; the deny permissions
// therefore list each manifest's commands exactly once.
TEST(Catalogue, EveryCommandHasItsPairOfPermissions) {
  // The number of distinct commands per manifest, not of permissions: 25 for "fs" means 50
  // per-command permissions there. "core" is absent because it has no permissions, which is
  // checked after the loop.
  const std::vector<std::pair<std::string, std::size_t>> counts = {
      {"clerk", 3},       {"clipboard-manager", 6}, {"core:app", 14},    {"core:event", 4},
      {"core:image", 5},  {"core:menu", 22},        {"core:path", 8},    {"core:resources", 1},
      {"core:tray", 11},  {"core:webview", 18},     {"core:window", 76}, {"fs", 25},
      {"http", 5},        {"notification", 16},     {"opener", 3},       {"os", 8},
      {"positioner", 3},  {"process", 2},           {"shell", 5},        {"store", 14},
      {"window-state", 3}};
  // Counts, across all the manifests in the table, the allow permissions that list more than one
  // command.
  std::size_t wider = 0;
  for (const auto& [key, expected] : counts) {
    SCOPED_TRACE(key);
    const auto& m = catalogue().at(key);
    std::set<std::string> commands;
    for (const auto& [id, p] : m.permissions) {
      // Some ids start with "deny-" without denying a command, such as "deny-webview-data-linux"
      // in "fs". They are skipped here, or the size check on the next line would fail for them.
      if (!id.starts_with("deny-") || p.deny_commands.empty()) continue;
      ASSERT_EQ(p.deny_commands.size(), 1u);
      const auto& command = p.deny_commands.front();
      commands.insert(command);
      // Commands use underscores and ids use hyphens: "write_file" must be denied by
      // "deny-write-file" and allowed by "allow-write-file".
      std::string kebab = command;
      std::replace(kebab.begin(), kebab.end(), '_', '-');
      EXPECT_EQ(id, "deny-" + kebab);
      // at() throws when the allow half of the pair is missing, which also fails the test.
      const auto& allow = m.permissions.at("allow-" + kebab);
      ASSERT_FALSE(allow.allow_commands.empty());
      // The permission's own command must come first; further commands may follow, as "open" and
      // "write" do after "write_file".
      EXPECT_EQ(allow.allow_commands.front(), command);
      EXPECT_TRUE(allow.deny_commands.empty());
      if (allow.allow_commands.size() > 1) ++wider;
    }
    EXPECT_EQ(commands.size(), expected);
  }
  EXPECT_TRUE(catalogue().at("core").permissions.empty());
  // Only the file system's line reading and whole-file writing allow more than their command.
  EXPECT_EQ(wider, 2u);
  const auto& fs = catalogue().at("fs");
  EXPECT_EQ(fs.permissions.at("allow-read-text-file-lines").allow_commands,
            (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(fs.permissions.at("allow-write-file").allow_commands,
            (std::vector<std::string>{"write_file", "open", "write"}));
}

// Small default sets are compared by name and larger ones by size only. A size check notices an
// added or lost command but not one swapped for another.
TEST(Catalogue, DefaultSetsGrantWhatTheWindowsRelyOn) {
  // None of the six clipboard commands is granted by default, so a window needs explicit
  // permissions for them.
  EXPECT_TRUE(granted_by("clipboard-manager:default").empty());
  // Seven of the manifest's 14 commands; the rest have to be granted one by one.
  EXPECT_EQ(granted_by("core:app:default"),
            keys_of("app", {"version", "name", "shell_version", "identifier", "bundle_type",
                            "register_listener", "remove_listener"}));
  EXPECT_EQ(granted_by("core:event:default"),
            keys_of("event", {"listen", "unlisten", "emit", "emit_to"}));
  EXPECT_EQ(granted_by("core:resources:default"), keys_of("resources", {"close"}));
  EXPECT_EQ(granted_by("core:webview:default"),
            keys_of("webview", {"get_all_webviews", "webview_position", "webview_size",
                                "internal_toggle_devtools"}));
  // These four sizes equal the command counts in the pair test, so the default sets grant
  // everything their plugins offer. A command added to one of them changes both numbers.
  EXPECT_EQ(granted_by("core:image:default").size(), 5u);
  EXPECT_EQ(granted_by("core:menu:default").size(), 22u);
  EXPECT_EQ(granted_by("core:path:default").size(), 8u);
  EXPECT_EQ(granted_by("core:tray:default").size(), 11u);

  const auto window = granted_by("core:window:default");
  // Only 26 of the 76 window commands are granted. The names below pin both sides of that line:
  // is_maximized is in, while start_dragging and set_size are out.
  EXPECT_EQ(window.size(), 26u);
  EXPECT_TRUE(window.contains("plugin:window|internal_toggle_maximize"));
  EXPECT_TRUE(window.contains("plugin:window|is_maximized"));
  EXPECT_FALSE(window.contains("plugin:window|start_dragging"));
  EXPECT_FALSE(window.contains("plugin:window|set_size"));

  // "core" reaches exactly the nine core default sets.
  EXPECT_EQ(catalogue().at("core").default_set->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // The terms follow the key order of the manifests, app to window, and add up to 88. The sizes
  // can simply be added because each key contains its plugin's name, so no two sets overlap.
  EXPECT_EQ(granted_by("core:default").size(), 7u + 4 + 5 + 22 + 8 + 1 + 11 + 4 + 26);

  EXPECT_EQ(granted_by("http:default"), keys_of("http", {"fetch", "fetch_cancel", "fetch_send",
                                                         "fetch_read_body", "fetch_cancel_body"}));
  EXPECT_EQ(granted_by("notification:default").size(), 16u);
  EXPECT_EQ(granted_by("opener:default"), keys_of("opener", {"open_url", "reveal_item_in_dir"}));
  EXPECT_EQ(granted_by("os:default"), keys_of("os", {"arch", "exe_extension", "family", "locale",
                                                     "os_type", "platform", "version"}));
  EXPECT_EQ(granted_by("positioner:default").size(), 3u);
  EXPECT_EQ(granted_by("process:default"), keys_of("process", {"exit", "restart"}));
  EXPECT_EQ(granted_by("shell:default"), keys_of("shell", {"open"}));
  EXPECT_EQ(granted_by("store:default").size(), 14u);
  EXPECT_EQ(granted_by("window-state:default"),
            keys_of("window-state", {"filename", "restore_state", "save_window_state"}));

  // A permission that carries only a scope: it allows no command by itself, so "opener:default"
  // above still yields just two keys.
  const auto& urls = catalogue().at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allow_commands.empty());
  ASSERT_TRUE(urls.allow_scope.has_value());
  // Compared as parsed JSON, so spacing is irrelevant, but the order of the four patterns counts.
  // The two raw literals join into one text before parsing.
  EXPECT_EQ(shell::Json(*urls.allow_scope),
            shell::Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},)"
                               R"({"url":"https://*"}])"));
}

TEST(Catalogue, FileSystemManifestGroupsScopesAndSets) {
  const auto& fs = catalogue().at("fs");
  for (const char* group :
       {"read-all", "read-dirs", "read-files", "read-meta", "write-all", "write-files"}) {
    ASSERT_TRUE(fs.permissions.contains(group)) << group;
    EXPECT_FALSE(fs.permissions.at(group).allow_commands.empty()) << group;
  }
  // The bare "scope" permission has neither commands nor paths. The loop below does not count it,
  // since it looks for "scope-" with the hyphen.
  const auto& scope = fs.permissions.at("scope");
  EXPECT_TRUE(scope.allow_commands.empty());
  EXPECT_FALSE(scope.allow_scope.has_value());

  std::size_t scope_permissions = 0;
  for (const auto& [id, p] : fs.permissions) {
    if (id.starts_with("scope-")) {
      ++scope_permissions;
      EXPECT_TRUE(p.allow_commands.empty()) << id;
      // Has to be an ASSERT, as the next line iterates over the dereferenced optional.
      ASSERT_TRUE(p.allow_scope.has_value()) << id;
      for (const auto& entry : *p.allow_scope) EXPECT_TRUE(entry.contains("path")) << id;
    }
  }
  EXPECT_EQ(scope_permissions, 75u);  // 25 directories x (direct, index, recursive)
  EXPECT_TRUE(fs.permissions.contains("scope-app-index"));
  EXPECT_TRUE(fs.permissions.contains("scope-home-recursive"));
  // 50 per-command, 6 groups, "scope", 75 path scopes, 4 members of the default set's tree.
  EXPECT_EQ(fs.permissions.size(), 136u);

  EXPECT_EQ(fs.sets.size(), 151u);
  EXPECT_TRUE(fs.sets.contains("allow-home-read-recursive"));
  EXPECT_TRUE(fs.sets.contains("allow-app-meta"));
  EXPECT_EQ(fs.sets.at("deny-default").members,
            (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
  // With no commands and no allow scope here, and no deny scope by the first test, these two
  // contribute nothing when resolved.
  for (const char* id : {"deny-webview-data-linux", "deny-webview-data-windows"}) {
    const auto& p = fs.permissions.at(id);
    EXPECT_TRUE(p.allow_commands.empty() && p.deny_commands.empty() && !p.allow_scope) << id;
  }

  EXPECT_EQ(fs.default_set->members,
            (std::vector<std::string>{"create-app-specific-dirs",
                                      "read-app-specific-dirs-recursive", "deny-default"}));
  // The two "scope-app-" names are expected as command keys even though they read like permission
  // ids. They cannot come from the "scope-" permissions, whose command lists were checked to be
  // empty above, so they must be listed as commands elsewhere in the default set's tree.
  EXPECT_EQ(granted_by("fs:default"),
            keys_of("fs", {"mkdir", "scope-app-index", "read_dir", "read_file", "read_text_file",
                           "read_text_file_lines", "read_text_file_lines_next", "exists",
                           "scope-app-recursive"}));
  // The default set widens no path scope: only the (empty) global scope appears.
  auto resolved = shell::acl::resolve_capabilities(
      catalogue(), {shell::acl::Capability{"t", {"w"}, {{"fs:default", {}, {}}}}});
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->command_scopes.empty());
  // The entry for "fs" must exist even though its allow list is empty, and at() on the next line
  // relies on it.
  ASSERT_TRUE(resolved->global_scopes.contains("fs"));
  EXPECT_TRUE(resolved->global_scopes.at("fs").allow.empty());

  // Every set resolves: its members exist.
  for (const auto& [id, set] : fs.sets) {
    // Its members hold no commands, so it resolves to an empty set and would fail the check below.
    // For the other sets, granted_by reports a reference that cannot be resolved.
    if (id == "deny-default") continue;
    EXPECT_FALSE(granted_by("fs:" + id).empty()) << id;
  }
}

}  // namespace
