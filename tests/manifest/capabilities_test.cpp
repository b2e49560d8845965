// The windows' capabilities: resolved tables, scope numbering and admission by the checker.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "manifest/catalogue.h"
#include "manifest/manifest.h"
#include "shell/permissions.h"

namespace {

using shell::Json;
using shell::acl::CommandGrant;
using shell::acl::ResolvedCapabilities;

// Resolved once and shared by the tests that read the tables. After a failure the tables are
// empty, so the tests that follow fail on their contents too.
const ResolvedCapabilities& resolved() {
  static const ResolvedCapabilities r = [] {
    auto out = shell::acl::resolve_capabilities(ulmio::manifest::permission_catalogue(),
                                                ulmio::manifest::window_capabilities());
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : ResolvedCapabilities{};
  }();
  return r;
}

// Takes the checker from the context built by the manifest, not from resolved(), so the admission
// tests cover that construction as well. The static copy keeps the checker usable after the
// context is gone.
const shell::PermissionChecker& checker() {
  static const auto c = [] {
    auto ctx = ulmio::manifest::build_context(nullptr);
    EXPECT_TRUE(ctx.has_value()) << (ctx ? "" : ctx.error());
    return ctx->permissions;
  }();
  return *c;
}

TEST(Capabilities, TablesHaveTheirShape) {
  const auto& r = resolved();
  std::size_t grants = 0;
  std::map<std::string, std::size_t> per_plugin;
  for (const auto& [key, list] : r.allowed) {
    grants += list.size();
    const auto bar = key.find('|');
    // "plugin:" has 7 characters: in "plugin:fs|exists" the bar is at 9, so substr(7, 2) gives
    // "fs". This counts commands, while grants above counts the entries in their lists.
    per_plugin[key.substr(7, bar - 7)]++;
    for (const auto& g : list) {
      // A grant names one window. A command open to two windows therefore has two entries, not one
      // entry with two names.
      ASSERT_EQ(g.windows.size(), 1u) << key;
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_TRUE(g.local);
    }
  }
  EXPECT_EQ(r.allowed.size(), 158u);
  // Five more than the 158 commands, because five commands carry two grants: three of fs,
  // start_dragging and open_url. The next test spells them out, so a new grant changes the numbers
  // here and perhaps the lists there.
  EXPECT_EQ(grants, 163u);
  EXPECT_TRUE(r.denied.empty());
  EXPECT_FALSE(r.own_command_check);
  EXPECT_EQ(per_plugin, (std::map<std::string, std::size_t>{
                            {"app", 7},        {"clerk", 3},       {"clipboard-manager", 2},
                            {"event", 4},      {"fs", 11},         {"http", 5},
                            {"image", 5},      {"menu", 22},       {"notification", 16},
                            {"opener", 3},     {"os", 7},          {"path", 8},
                            {"positioner", 3}, {"process", 2},     {"resources", 1},
                            {"store", 14},     {"tray", 11},       {"webview", 4},
                            {"window", 27},    {"window-state", 3}}));
}

// Vectors compare element by element, so these checks fix the order of the grants and that
// duplicates are kept, not merged.
TEST(Capabilities, DoubledGrantsAndGrantOrder) {
  const auto& a = resolved().allowed;
  // The fields are windows, webviews, local and scope; nullopt means that the grant has no scope
  // of its own.
  const CommandGrant main{{"main"}, {}, true, std::nullopt};
  for (const char* key : {"plugin:fs|exists", "plugin:fs|read_dir", "plugin:fs|read_text_file"}) {
    EXPECT_EQ(a.at(key), (std::vector<CommandGrant>{main, main})) << key;
  }
  EXPECT_EQ(a.at("plugin:window|start_dragging"),
            (std::vector<CommandGrant>{{{"companion"}, {}, true, std::nullopt}, main}));
  // One grant is unscoped and the other refers to command scope 1, whose addresses are checked in
  // the next test.
  EXPECT_EQ(a.at("plugin:opener|open_url"),
            (std::vector<CommandGrant>{main, {{"main"}, {}, true, 1}}));
  EXPECT_EQ(a.at("plugin:opener|open_path"), (std::vector<CommandGrant>{{{"main"}, {}, true, 2}}));
  EXPECT_TRUE(a.contains("plugin:fs|scope-app-index"));
  EXPECT_TRUE(a.contains("plugin:fs|scope-app-recursive"));
  // The plugin must be absent from the table altogether, which is stronger than refusing single
  // commands of it.
  for (const auto& [key, list] : a) EXPECT_FALSE(key.starts_with("plugin:shell|")) << key;
}

// Numbers follow the order in which scoped grants come up: 1 and 2 go to the opener, 3 to 7 to the
// five http commands. Moving or adding a scoped permission shifts the later numbers.
TEST(Capabilities, ScopesAreNumberedInReferenceOrder) {
  const auto& r = resolved();
  const std::map<std::string, std::uint64_t> http = {{"plugin:http|fetch", 3},
                                                     {"plugin:http|fetch_cancel", 4},
                                                     {"plugin:http|fetch_send", 5},
                                                     {"plugin:http|fetch_read_body", 6},
                                                     {"plugin:http|fetch_cancel_body", 7}};
  for (const auto& [key, number] : http) {
    ASSERT_EQ(r.allowed.at(key).size(), 1u);
    EXPECT_EQ(r.allowed.at(key).front().scope, number) << key;
  }
  ASSERT_EQ(r.command_scopes.size(), 7u);
  // The map is sorted by number, so its first key shows that counting starts at 1.
  EXPECT_EQ(r.command_scopes.begin()->first, 1u);
  EXPECT_EQ(Json(r.command_scopes.at(1).allow),
            Json::parse(R"([{"url":"https://*"},{"url":"http://*"}])"));
  EXPECT_EQ(Json(r.command_scopes.at(2).allow), Json::parse(R"([{"path":"/home/**"}])"));
  // The five http commands hold equal scopes under separate numbers: equal contents are not folded
  // into one entry.
  for (std::uint64_t n = 3; n <= 7; ++n) {
    EXPECT_EQ(Json(r.command_scopes.at(n).allow), Json::parse(R"([{"url":"https://*"}])"));
    EXPECT_TRUE(r.command_scopes.at(n).deny.empty());
  }
  // Global scopes are kept per plugin, not per number. The fs entry exists although both of its
  // lists are empty.
  ASSERT_EQ(r.global_scopes.size(), 2u);
  EXPECT_TRUE(r.global_scopes.at("fs").allow.empty());
  EXPECT_TRUE(r.global_scopes.at("fs").deny.empty());
  EXPECT_EQ(Json(r.global_scopes.at("opener").allow),
            Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},)"
                        R"({"url":"https://*"}])"));
}

struct AdmissionCase {
  const char* window;
  const char* plugin;
  const char* command;
  bool admitted;
};

TEST(Capabilities, AdmissionPerWindow) {
  // The last two rows guard the matching of window names: "other" has no capability, and "mai"
  // must not pass as a beginning of "main". The companion rows show that a command granted to the
  // main window stays closed to a second one.
  const AdmissionCase cases[] = {
      {"main", "app", "version", true},
      {"main", "clerk", "initialize", true},
      {"main", "clerk", "set_client_authorization_header", true},
      {"main", "event", "listen", true},
      {"main", "event", "emit", true},
      {"main", "window", "start_dragging", true},
      {"main", "window", "internal_toggle_maximize", true},
      {"main", "window", "is_maximized", true},
      {"main", "window", "set_size", false},
      {"main", "window", "close", false},
      {"main", "window", "show", false},
      {"main", "window", "create", false},
      {"main", "fs", "read_text_file", true},
      {"main", "fs", "write_text_file", true},
      {"main", "fs", "stat", true},
      {"main", "fs", "scope-app-index", true},
      {"main", "fs", "remove", false},
      {"main", "fs", "write_file", false},
      {"main", "http", "fetch", true},
      {"main", "http", "fetch_cancel_body", true},
      {"main", "opener", "open_path", true},
      {"main", "opener", "reveal_item_in_dir", true},
      {"main", "clipboard-manager", "read_text", true},
      {"main", "clipboard-manager", "read_image", false},
      {"main", "path", "resolve_directory", true},
      {"main", "os", "hostname", false},
      {"main", "store", "set", true},
      {"main", "process", "restart", true},
      {"main", "shell", "open", false},
      {"main", "shell", "spawn", false},
      {"main", "nonexistent", "thing", false},
      {"companion", "window", "start_dragging", true},
      {"companion", "window", "is_maximized", false},
      {"companion", "event", "listen", false},
      {"companion", "clerk", "initialize", false},
      {"companion", "clerk", "get_client_authorization_header", false},
      {"companion", "fs", "read_text_file", false},
      {"companion", "http", "fetch", false},
      {"companion", "store", "get", false},
      {"other", "window", "start_dragging", false},
      {"mai", "app", "version", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.plugin + "|" + c.command);
    auto result = checker().admit(c.window, c.plugin, c.command);
    EXPECT_EQ(result.has_value(), c.admitted);
    // A refusal must name the command in full. When the outcome differs from the table there is no
    // text to compare, as the expectation above has already reported it.
    if (!c.admitted && !result) {
      EXPECT_EQ(result.error(), std::string("Command plugin:") + c.plugin + "|" + c.command +
                                    " not allowed by ACL");
    }
  }
}

TEST(Capabilities, AdmissionCarriesCommandAndGlobalScopes) {
  auto open_url = checker().admit("main", "opener", "open_url");
  ASSERT_TRUE(open_url);
  // The command's own scope comes first, then the plugin's global one: 2 entries plus 4 make 6.
  // The http and https patterns occur in both and are kept twice.
  EXPECT_EQ(open_url->allow,
            Json::parse(R"([{"url":"https://*"},{"url":"http://*"},{"url":"mailto:*"},)"
                        R"({"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(open_url->deny.empty());

  auto fetch = checker().admit("main", "http", "fetch_read_body");
  ASSERT_TRUE(fetch);
  // Just the command's scope, since http has no global one.
  EXPECT_EQ(fetch->allow, Json::parse(R"([{"url":"https://*"}])"));

  // Two identical unscoped grants admit no more than one.
  auto exists = checker().admit("main", "fs", "exists");
  ASSERT_TRUE(exists);
  // Empty lists come with an admitted command here: the absence of a scope is not a refusal.
  EXPECT_TRUE(exists->allow.empty());
  EXPECT_TRUE(exists->deny.empty());

  auto drag = checker().admit("companion", "window", "start_dragging");
  ASSERT_TRUE(drag);
  EXPECT_TRUE(drag->allow.empty());
}

TEST(Capabilities, ScopeDecisionsOfOpenerAndHttp) {
  using shell::acl::path_pattern_match;
  using shell::acl::scope_admits_value;
  using shell::acl::url_pattern_match;
  // These are the merged scopes from the admission, so open_url is judged by its own patterns and
  // the plugin's global ones together.
  const auto open_url = *checker().admit("main", "opener", "open_url");
  const auto open_path = *checker().admit("main", "opener", "open_path");
  const auto fetch = *checker().admit("main", "http", "fetch");

  // The upper-case row shows that the scheme is compared without regard to case. Schemes without a
  // pattern, and the empty string, match nothing and are refused.
  const std::vector<std::pair<std::string, bool>> urls = {
      {"https://example.com/a?b#c", true},
      {"http://localhost:8080/", true},
      {"HTTPS://Example.com/", true},
      {"mailto:someone@example.com", true},
      {"tel:+4912345", true},
      {"ftp://example.com/file", false},
      {"file:///Applications/Safari.app", false},
      {"file:///home/user/notes.txt", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [url, ok] : urls) {
    EXPECT_EQ(scope_admits_value(open_url, "url", url, url_pattern_match), ok) << url;
  }
  EXPECT_TRUE(scope_admits_value(fetch, "url", "https://any.host/x?y", url_pattern_match));
  // The http scope lists https alone, so an address that open_url accepts is refused here.
  EXPECT_FALSE(scope_admits_value(fetch, "url", "http://any.host/", url_pattern_match));
  EXPECT_FALSE(scope_admits_value(fetch, "url", "mailto:a@b", url_pattern_match));

  const std::vector<std::pair<std::string, bool>> paths = {
      {"/home/ada/Documents/report.pdf", true},
      {"/home/ada", true},
      {"/home", false},
      {"/homework/x", false},
      {"/tmp/report.pdf", false},
      {"/root/report.pdf", false},
  };
  for (const auto& [path, ok] : paths) {
    EXPECT_EQ(scope_admits_value(open_path, "path", path, path_pattern_match), ok) << path;
  }
}

TEST(Capabilities, ResolutionRulesOnASmallCatalogue) {
  using namespace shell::acl;
  Catalogue c;
  Manifest m;
  m.permissions["allow-a"] = Permission{"allow-a", {"a"}, {}, {}, {}};
  m.permissions["deny-a"] = Permission{"deny-a", {}, {"a"}, {}, {}};
  m.permissions["scoped"] =
      Permission{"scoped", {"b"}, {}, std::vector<Json>{{{"path", "/x"}}}, {}};
  // A set that contains itself; resolving it must end in an error, not in endless recursion.
  m.sets["loop"] = PermissionSet{"loop", "", {"loop"}};
  // Reached as "p:default", it stands for both permissions, one without a scope and one with.
  m.default_set = PermissionSet{"default", "", {"allow-a", "scoped"}};
  c["p"] = m;

  // A denial wins over a grant for the same window.
  auto r = resolve_capabilities(c, {Capability{"x", {"w*"}, {{"p:default", {}, {}}}},
                                    Capability{"y", {"win"}, {{"p:deny-a", {}, {}}}}});
  ASSERT_TRUE(r);
  // The unscoped allow-a takes no number, so the grant for b gets 1.
  EXPECT_EQ(r->allowed.at("plugin:p|b").front().scope, 1u);
  auto checker = make_permission_checker(c, *r);
  ASSERT_TRUE(checker);
  // "w*" lets in both "win" and "wide", but the denial names "win" alone, so the same command is
  // refused to one and open to the other.
  EXPECT_FALSE((*checker)->admit("win", "p", "a"));
  EXPECT_TRUE((*checker)->admit("wide", "p", "a"));
  EXPECT_EQ((*checker)->admit("wide", "p", "b")->allow, Json::parse(R"([{"path":"/x"}])"));

  // Three references that cannot be resolved: a set that loops, a name the plugin does not have,
  // and a plugin that is not in the catalogue.
  EXPECT_FALSE(resolve_capabilities(c, {Capability{"x", {"w"}, {{"p:loop", {}, {}}}}}));
  EXPECT_FALSE(resolve_capabilities(c, {Capability{"x", {"w"}, {{"p:missing", {}, {}}}}}));
  EXPECT_FALSE(resolve_capabilities(c, {Capability{"x", {"w"}, {{"q:default", {}, {}}}}}));

  // A window pattern that does not parse fails the checker's construction.
  auto bad = resolve_capabilities(c, {Capability{"x", {"[main"}, {{"p:allow-a", {}, {}}}}});
  // Resolving copies the window pattern without parsing it, so the unclosed bracket passes here
  // and is caught when the checker is built.
  ASSERT_TRUE(bad);
  auto made = make_permission_checker(c, *bad);
  ASSERT_FALSE(made);
  // The message must quote the pattern, so that the faulty entry can be found.
  EXPECT_NE(made.error().find("[main"), std::string::npos);
}

TEST(Capabilities, GlobPatterns) {
  using shell::acl::glob_match;
  EXPECT_TRUE(glob_match("main", "main"));
  // A pattern has to cover the whole name, not just its start.
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("comp*", "companion"));
  EXPECT_TRUE(glob_match("w?n", "win"));
  EXPECT_TRUE(glob_match("[mn]ain", "nain"));
  EXPECT_FALSE(glob_match("[!mn]ain", "main"));
  // The C++ literal is the pattern a\*, in which the backslash makes the star an ordinary
  // character; hence "ab" fails in the next check.
  EXPECT_TRUE(glob_match("a\\*", "a*"));
  EXPECT_FALSE(glob_match("a\\*", "ab"));
  // A backslash at the end has nothing to escape, so the pattern is invalid.
  EXPECT_FALSE(shell::acl::check_glob("tail\\"));
  // A ']' right after the opening bracket is a member of the class, so this one is complete and
  // matches a single ']'.
  EXPECT_TRUE(shell::acl::check_glob("[]]"));
}

}  // namespace
