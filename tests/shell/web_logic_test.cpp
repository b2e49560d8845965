/*
 * Checks the shell's web rules as plain functions, without a window or a running page. They cover
 * reading commands and calls out of request URLs, extending a content security policy, finding
 * embedded assets and their types, unpacking Brotli data, deciding on a reload after a crash, and
 * measuring the space taken by the window buttons. The tests share no state and can run in any
 * order; several feed a table of inputs to one function and compare whole results.
 */
#include "web_logic.h"

#include <gtest/gtest.h>

#include "shell/mime.h"

namespace shell {
namespace {

TEST(CommandFromIpcPath, DecodesPercentEscapes) {
  struct Case {
    std::string path;
    std::optional<std::string> command;
  };
  // The command is what follows the leading slash, with escapes decoded whatever the case of their
  // hex digits, so %3A and %3a both give a colon. No command results when the slash is missing,
  // nothing follows it, an escape is cut short or not hex, or it decodes to a zero byte.
  const Case cases[] = {
      {"/open_app", "open_app"},
      {"/plugin%3Aevent%7Clisten", "plugin:event|listen"},
      {"/plugin%3afs%7cread_dir", "plugin:fs|read_dir"},
      {"/a%20b%25c", "a b%c"},
      {"/%E2%9C%93", "\xE2\x9C\x93"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"open_app", std::nullopt},
      {"/bad%", std::nullopt},
      {"/bad%4", std::nullopt},
      {"/bad%G1", std::nullopt},
      {"/nul%00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(command_from_ipc_path(c.path), c.command) << c.path;
}

TEST(AheadCallsFromIpcQuery, ReadsThePairsAndRefusesAnythingMalformed) {
  using Calls = std::vector<AheadCall>;
  // The space in the id tests the decoding: r%201 in the text below is r, an escaped space and 1.
  const Json args = {{"user", "u"}, {"requestId", "r 1"}, {"finished", false}};
  // [["desktop_queue_mark",{"user":"u","requestId":"r 1","finished":false}]], as a page encodes it.
  const std::string mark =
      "%5B%5B%22desktop_queue_mark%22%2C%7B%22user%22%3A%22u%22%2C%22requestId%22%3A%22r%201%22%2C"
      "%22finished%22%3Afalse%7D%5D%5D";
  struct Case {
    std::string query;
    // An empty list and nullopt mean different things: the first says there is nothing to call, as
    // when the parameter is absent, the second that the parameter was present but malformed.
    std::optional<Calls> calls;
  };
  // The parameter is found between others, and a neighbour without "=" such as y does no harm.
  // Several calls keep their order.
  const std::vector<Case> cases = {
      {"", Calls{}},
      {"other=1", Calls{}},
      {"ahead=" + mark, Calls{{"desktop_queue_mark", args}}},
      {"x=1&ahead=" + mark + "&y", Calls{{"desktop_queue_mark", args}}},
      {"ahead=%5B%5B%22a%22%2C%7B%7D%5D%2C%5B%22b%22%2C%7B%7D%5D%5D",
       Calls{{"a", Json::object()}, {"b", Json::object()}}},
      {"ahead=%5B%5D", Calls{}},
      {"ahead=%5B", std::nullopt},                                    // not JSON
      {"ahead=%7B%7D", std::nullopt},                                 // not a list
      {"ahead=%5B%5B%22a%22%5D%5D", std::nullopt},                    // no arguments
      {"ahead=%5B%5B%22a%22%2C%5B%5D%5D%5D", std::nullopt},           // arguments not an object
      {"ahead=%5B%5B%22%22%2C%7B%7D%5D%5D", std::nullopt},            // no command
      {"ahead=%5B%5B1%2C%7B%7D%5D%5D", std::nullopt},                 // command not text
      {"ahead=%5B%5B%22a%22%2C%7B%7D%2C%7B%7D%5D%5D", std::nullopt},  // three parts
      {"ahead=%G1", std::nullopt},                                    // bad escape
  };
  for (const auto& c : cases) EXPECT_EQ(ahead_calls_from_ipc_query(c.query), c.calls) << c.query;
}

TEST(SplitPluginCommand, SeparatesPluginAndCommand) {
  auto fs = split_plugin_command("plugin:fs|read_dir");
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->plugin, "fs");
  EXPECT_EQ(fs->command, "read_dir");
  // Only the first bar separates, so a|b|c gives the plugin a and the command b|c.
  auto nested = split_plugin_command("plugin:a|b|c");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->plugin, "a");
  EXPECT_EQ(nested->command, "b|c");
  // A split needs both the prefix and a bar, and the prefix is matched with its exact case.
  EXPECT_FALSE(split_plugin_command("open_app"));
  EXPECT_FALSE(split_plugin_command("plugin:fs"));
  EXPECT_FALSE(split_plugin_command("Plugin:fs|x"));
}

// The style list has 'unsafe-inline' and the script list does not; the next test relies on that
// difference.
constexpr const char* kBase =
    "default-src 'self' customprotocol: asset:; base-uri 'self'; object-src 'none'; "
    "script-src 'self' 'wasm-unsafe-eval' https://clerk.example; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: https:";

TEST(PagePolicy, AddsPageHashesToScriptSources) {
  // The style hash is left out of the result. Browsers ignore 'unsafe-inline' once its list holds
  // a hash or nonce, so adding one would block the other inline styles that this policy admits.
  EXPECT_EQ(page_policy(kBase, {"'sha256-AAA='", "'nonce-xyz'"}, {"'sha256-BBB='"}),
            "default-src 'self' customprotocol: asset:; base-uri 'self'; object-src 'none'; "
            "script-src 'self' 'wasm-unsafe-eval' https://clerk.example 'sha256-AAA=' 'nonce-xyz'; "
            "style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: https:");
}

TEST(PagePolicy, LeavesThePolicyAsItIsWithoutHashes) {
  EXPECT_EQ(page_policy(kBase, {}, {}), kBase);
}

TEST(PagePolicy, AddsMissingDirectivesAndExtendsStyleWithoutUnsafeInline) {
  // Without 'unsafe-inline' the style hash is added to its list. The policy has no script-src, so
  // one is appended at the end with just the given hash.
  EXPECT_EQ(page_policy("default-src 'self'; style-src 'self'", {"'sha256-A='"}, {"'sha256-B='"}),
            "default-src 'self'; style-src 'self' 'sha256-B='; script-src 'sha256-A='");
}

TEST(PagePolicy, NormalisesSeparators) {
  // Empty parts between semicolons are dropped, outer spaces are trimmed, and the rest is joined
  // with "; " and no final separator.
  EXPECT_EQ(page_policy(" default-src 'self' ;;script-src 'self'; ", {"'sha256-A='"}, {}),
            "default-src 'self'; script-src 'self' 'sha256-A='");
}

TEST(MimeType, ByExtension) {
  // The case of the extension does not matter, and only the last path component is looked at: the
  // dot in /dir.d/file belongs to the folder, so the file gets the general type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-3f2a.js", "text/javascript; charset=utf-8"},
      {"/assets/app.CSS", "text/css; charset=utf-8"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/logo.svg", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/module.wasm", "application/wasm"},
      {"/data.json", "application/json"},
      {"/LICENSE", "application/octet-stream"},
      {"/archive.tar.unknown", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for_path(path), type) << path;
}

TEST(ResolveAsset, ExactFilesThenTheEntryForRoutes) {
  AssetTable table;
  table.files.emplace("/index.html", EmbeddedAsset{"i", 1, "text/html"});
  table.files.emplace("/companion.html", EmbeddedAsset{"c", 1, "text/html"});
  table.files.emplace("/assets/app.js", EmbeddedAsset{"a", 1, "text/javascript"});
  // Turns a miss into "404", so that hits and misses can be compared as plain strings.
  auto key = [&](std::string_view path) -> std::string {
    auto r = resolve_asset(table, path);
    return r ? r->key : "404";
  };
  EXPECT_EQ(key("/"), "/index.html");
  EXPECT_EQ(key(""), "/index.html");
  EXPECT_EQ(key("/companion.html"), "/companion.html");
  EXPECT_EQ(key("/assets/app.js"), "/assets/app.js");
  // Unknown paths without an extension are taken for routes of the page and get the entry file.
  // Those with one, such as /assets/missing.js, are misses, so a script request is not answered
  // with HTML.
  EXPECT_EQ(key("/settings"), "/index.html");
  EXPECT_EQ(key("/notes/42"), "/index.html");
  EXPECT_EQ(key("/assets/missing.js"), "404");
  EXPECT_EQ(key("/favicon.ico"), "404");
  EXPECT_TRUE(is_html_path("/index.html"));
  EXPECT_FALSE(is_html_path("/assets/app.js"));
}

TEST(BrotliDecode, DecodesAndChecksTheSize) {
  const unsigned char compressed[] = {11, 6,  128, 104, 101, 108, 108, 111, 44,
                                      32, 98, 114, 111, 116, 108, 105, 3};
  const std::string_view bytes(reinterpret_cast<const char*>(compressed), sizeof compressed);
  EXPECT_EQ(brotli_decode(bytes, 13), "hello, brotli");
  // The text has 13 bytes and the size must match exactly: 12 gives no result instead of a
  // shortened text. Input cut off after 8 bytes fails as well.
  EXPECT_EQ(brotli_decode(bytes, 12), std::nullopt);
  EXPECT_EQ(brotli_decode(bytes.substr(0, 8), 13), std::nullopt);
}

}  // namespace
}  // namespace shell

TEST(RendererCrash, ReloadsUnlessThePageDiedSoonAfterTheLastReload) {
  using namespace std::chrono_literals;
  // A made-up time keeps the test independent of the real clock. It lies an hour after the clock's
  // zero point, so subtracting five minutes stays above zero.
  const auto now = std::chrono::steady_clock::time_point{} + 1h;
  struct Case {
    std::optional<std::chrono::steady_clock::time_point> last_reload;
    bool reloads;
  };
  // The limit itself counts as long enough ago: a reload exactly one window old permits another,
  // while one that is a millisecond younger does not.
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, true},  // the first crash
           {now - 1s, false},     // dies again right after its reload
           {now - shell::kRendererCrashWindow + 1ms, false},
           {now - shell::kRendererCrashWindow, true},
           {now - 5min, true},
       }) {
    EXPECT_EQ(shell::reload_after_renderer_crash(c.last_reload, now), c.reloads);
  }
}

TEST(ControlsInsets, CoverTheEdgeTheButtonsSitAt) {
  struct Case {
    shell::ControlsRect rect;
    int view_width;
    shell::ControlsInsets expected;
  };
  // The expected values are left, right and height. Buttons from 520 with width 120 end at 640,
  // the page's right edge, so they count as a right inset of 120. In the last case the rectangle
  // starts at 0 and would pass for a left inset, but a view width of 0 yields no insets.
  const Case cases[] = {
      // buttons at the top right of a 640-wide page
      {{520, 0, 120, 46}, 640, {0, 120, 46}},
      // buttons at the top left (a "close,maximize:" layout puts the bar's buttons there too)
      {{0, 0, 90, 40}, 640, {90, 0, 40}},
      // a bar with nothing to show covers nothing
      {{640, 0, 0, 0}, 640, {0, 0, 0}},
      // not yet laid out
      {{0, 0, 120, 46}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::controls_insets(c.rect, c.view_width), c.expected)
        << c.rect.x << "," << c.rect.width << " in " << c.view_width;
  }
}

TEST(ControlsInsets, ScriptSetsTheThreeProperties) {
  const auto script = shell::controls_insets_script({0, 120, 46});
  // Name and value are searched for together, so left and right being swapped would fail the test.
  // A zero inset is written out too, which lets it replace an earlier value.
  EXPECT_NE(script.find("'--window-controls-right', '120px'"), std::string::npos);
  EXPECT_NE(script.find("'--window-controls-left', '0px'"), std::string::npos);
  EXPECT_NE(script.find("'--window-controls-height', '46px'"), std::string::npos);
}
