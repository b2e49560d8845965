// The application context: identity, main window, security policy, helper programs, icon.
#include <gtest/gtest.h>

#include <ulmio/settings.h>

#include "manifest/manifest.h"
#include "shell/page_policy.h"

namespace {

using ulmio::manifest::build_context;

// The full policy written out by hand, so the builder is checked against independent text. The
// origin appears only in script-src, after the fixed sources.
std::string expected_policy(const std::string& origin) {
  return "default-src 'self' customprotocol: asset:; base-uri 'self'; object-src 'none'; "
         "frame-ancestors 'none'; script-src 'self' 'wasm-unsafe-eval' " +
         origin +
         "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
         "img-src 'self' asset: customprotocol://localhost data: blob: https:; "
         "media-src 'self' blob:; worker-src 'self' blob:; "
         "connect-src 'self' ipc: ipc://localhost https: wss: ws:";
}

TEST(Context, PolicyHasElevenDirectivesInOrder) {
  // The whole string is compared, so directive order, spacing and the "; " separators all count,
  // as does the lack of a trailing semicolon.
  EXPECT_EQ(ulmio::manifest::content_security_policy("https://clerk.example.test"),
            expected_policy("https://clerk.example.test"));
}

TEST(Context, PagesAreServedUnderTheSamePolicyWithTheirHashes) {
  auto ctx = build_context(nullptr);
  ASSERT_TRUE(ctx);
  // The built context must use the origin from the settings, unlike the previous test, which
  // passes one of its own.
  const std::string base = expected_policy(ulmio::settings::auth_frontend_origin);
  EXPECT_EQ(ctx->content_security_policy, base);

  // index.html and companion.html each get their own script hashes; inline styles stay admitted
  // through 'unsafe-inline'.
  const std::string index =
      shell::page_policy(base, {"'sha256-aaa='", "'nonce-n1'"}, {"'sha256-s='"});
  // A second page with a different script hash and no style hashes, built from the same base, to
  // show that nothing carries over from index.
  const std::string companion = shell::page_policy(base, {"'sha256-bbb='"}, {});
  const std::string script_prefix =
      std::string("script-src 'self' 'wasm-unsafe-eval' ") + ulmio::settings::auth_frontend_origin;
  // The closing semicolon in the searched text matters: it proves that the page's own hashes end
  // the directive and that no others follow.
  EXPECT_NE(index.find(script_prefix + " 'sha256-aaa=' 'nonce-n1';"), std::string::npos) << index;
  EXPECT_NE(companion.find(script_prefix + " 'sha256-bbb=';"), std::string::npos) << companion;
  for (const auto& page : {index, companion}) {
    // index was given a style hash, yet style-src must stay unchanged. Browsers ignore
    // 'unsafe-inline' once a directive lists a hash or nonce, so adding it would block the inline
    // styles.
    EXPECT_NE(page.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << page;
    EXPECT_NE(page.find("connect-src 'self' ipc: ipc://localhost https: wss: ws:"),
              std::string::npos);
    EXPECT_NE(page.find("frame-ancestors 'none'"), std::string::npos);
  }
}

TEST(Context, IdentityPackageWindowAndBundle) {
  auto assets = std::make_shared<shell::AssetTable>();
  auto ctx = build_context(assets);
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->identity.product_name, "Ulmio");
  EXPECT_EQ(ctx->identity.version, "0.6.2");
  EXPECT_EQ(ctx->identity.identifier, ulmio::settings::identifier);
  EXPECT_EQ(ctx->package.name, "Ulmio");
  EXPECT_EQ(ctx->package.version, "0.6.2");
  EXPECT_EQ(ctx->package.authors, "Ulmio");
  EXPECT_EQ(ctx->package.description, "Ulmio AI desktop assistant");
  EXPECT_EQ(ctx->package.package_name, "ulmio-app");

  // Guards front() below, which is undefined on an empty vector.
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Ulmio");
  EXPECT_EQ(w.width, 640.0);
  EXPECT_EQ(w.height, 900.0);
  EXPECT_TRUE(w.overlay_title_bar);
  EXPECT_TRUE(w.hidden_title);
  // Compared with a default-constructed config instead of literals, so the test says "left at the
  // shell's default" and keeps holding if a default changes.
  const shell::WindowConfig defaults;
  EXPECT_EQ(w.decorations, defaults.decorations);
  EXPECT_EQ(w.transparent, defaults.transparent);
  EXPECT_EQ(w.resizable, defaults.resizable);
  EXPECT_FALSE(w.position.has_value());

  EXPECT_EQ(ctx->helper_programs, (std::vector<std::string>{"binaries/brixel", "binaries/vantor"}));
  // 32 x 32 pixels at 4 bytes each is 4096.
  EXPECT_EQ(ctx->default_window_icon_rgba.size(), 4096u);
  EXPECT_EQ(ctx->assets, assets);  // moved in unchanged
  ASSERT_NE(ctx->permissions, nullptr);
  // Shows that the context's permissions really let the main window call a command, here one from
  // the "core:app" default set.
  EXPECT_TRUE(ctx->permissions->admit("main", "app", "version"));

  // The parsed configuration is fetched separately, since it has settings, such as the development
  // URL and the icon list, that are checked on it directly.
  auto config = ulmio::manifest::configuration();
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->plugins.empty());
  EXPECT_EQ(config->dev_url.scheme, "http");
  EXPECT_EQ(config->dev_url.host, "localhost");
  EXPECT_EQ(config->dev_url.path, "/");
  EXPECT_EQ(config->frontend_dist, "../dist");
  EXPECT_EQ(config->icons.size(), 5u);
  EXPECT_EQ(config->icons.front(), "icons/32x32.png");
  EXPECT_FALSE(config->global_api_object);
  EXPECT_FALSE(config->security.asset_protocol);
  EXPECT_TRUE(config->security.asset_protocol_scope.empty());
  EXPECT_FALSE(config->security.freeze_prototype);
}

TEST(Context, FixedTextsParseStrictly) {
  using ulmio::manifest::parse_semantic_version;
  using ulmio::manifest::SemanticVersion;
  EXPECT_EQ(parse_semantic_version("0.6.2"), (SemanticVersion{0, 6, 2, "", ""}));
  // The part after "-" is the pre-release and the part after "+" the build; both stay empty for a
  // plain version such as 0.6.2.
  EXPECT_EQ(parse_semantic_version("1.2.3-rc.1+b5"), (SemanticVersion{1, 2, 3, "rc.1", "b5"}));
  // Covers too few and too many numbers, a leading zero, empty parts, a sign, and a number beyond
  // the 64-bit maximum of about 1.8e19, which must be refused rather than wrapped.
  for (const char* bad : {"", "0.6", "0.6.2.1", "01.6.2", "0.6.x", "0..2", "0.6.2-", "0.6.2+",
                          "-1.0.0", "0.6.2-a..b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }

  using ulmio::manifest::parse_url;
  auto url = parse_url("http://localhost:1420/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, 1420);
  // Refused for, in order: no "//" after the scheme, no host, port 0, a port above 65535, a space
  // in the host, a scheme starting with a digit, and a letter in the port.
  for (const char* bad :
       {"localhost:1420", "http://", "http://localhost:0/", "http://localhost:70000/",
        "http://local host/", "1http://x/", "http://localhost:14a0/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(Context, DefaultIconIsOpaqueInsideTransparentOutside) {
  const auto& icon = ulmio::manifest::default_window_icon();
  EXPECT_EQ(icon[3], 0);                          // corner pixel: transparent
  // Row 16, column 16 of a 32-pixel-wide image is pixel 528; at 4 bytes per pixel with alpha last,
  // its alpha is byte 2115.
  EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 0xff);  // centre pixel: opaque
}

}  // namespace
