/*
 * Builds the application's configuration and, from it, the context the shell starts with.
 * build_context() drives the work: it takes the result of configuration(), checks the version,
 * resolves the window capabilities against the permission catalogue and makes the permission
 * checker. Each step can fail, and the first error text is returned in place of a context. The
 * version and URL parsers are strict and return values that own their text, so the input needn't
 * outlive the call. The default icon is computed at compile time and shared as a constant.
 */
#include "manifest/manifest.h"

#include <ulmio/settings.h>
#include <charconv>

#include "manifest/catalogue.h"
#include "shell/permissions.h"

namespace ulmio::manifest {
namespace {

// One directive: its name and its sources in order.
struct Directive {
  std::string_view name;
  std::vector<std::string> sources;
};

// The test for empty comes first because find_first_not_of also returns npos for an empty string,
// which would otherwise count as digits.
bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::expected<std::uint64_t, std::string> version_number(std::string_view part,
                                                         std::string_view whole) {
  auto fail = [&] { return std::unexpected("invalid version `" + std::string(whole) + "`"); };
  // "0" is valid but "01" is not. The digit check also keeps out signs and blanks.
  if (!is_digits(part) || (part.size() > 1 && part.front() == '0')) return fail();
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for 64 bits is reported through ec and becomes the same error as any other
  // bad part.
  if (ec != std::errc() || end != part.data() + part.size()) return fail();
  return value;
}

// Identifiers of a pre-release or build part: dot-separated, [0-9A-Za-z-]+ each.
bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const auto id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // Catches a leading, doubled or trailing dot: "a..b" gives an empty identifier between the
    // dots.
    if (id.empty()) return false;
    for (char c : id) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A simple mark: a filled disc in the product colour on a transparent square.
constexpr std::array<std::uint8_t, kIconSide * kIconSide * 4> make_icon() {
  std::array<std::uint8_t, kIconSide * kIconSide * 4> px{};
  constexpr int r2 = 15 * 15;
  for (std::size_t y = 0; y < kIconSide; ++y) {
    for (std::size_t x = 0; x < kIconSide; ++x) {
      // Coordinates are doubled so that the centre of an even-sided square, which lies between
      // pixels, stays a whole number. With a side of 32, x = 0 gives -31 and x = 1 gives -29. The
      // radius of 15 pixels doubles to 30, hence the comparison with 4 * r2 = 900.
      const int dx = static_cast<int>(x) * 2 + 1 - static_cast<int>(kIconSide);
      const int dy = static_cast<int>(y) * 2 + 1 - static_cast<int>(kIconSide);
      const bool inside = dx * dx + dy * dy <= 4 * r2;
      const std::size_t i = (y * kIconSide + x) * 4;
      // Pixels outside keep the zeros from px{}, alpha included, and so are transparent.
      if (inside) {
        px[i] = 0x4f;
        px[i + 1] = 0x46;
        px[i + 2] = 0xe5;
        px[i + 3] = 0xff;
      }
    }
  }
  return px;
}

constexpr auto kDefaultIcon = make_icon();

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  auto fail = [&] { return std::unexpected("invalid version `" + std::string(text) + "`"); };
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off first because it may contain hyphens. "1.2.3-rc.1+b-7" gives build
  // "b-7", then pre-release "rc.1", and leaves "1.2.3".
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build)) return fail();
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return fail();
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  // Exactly two dots are required. The checks for npos have to come before d2 + 1 is used, as npos
  // + 1 wraps to 0.
  if (d1 == std::string_view::npos || d2 == std::string_view::npos ||
      core.find('.', d2 + 1) != std::string_view::npos) {
    return fail();
  }
  auto major = version_number(core.substr(0, d1), text);
  auto minor = version_number(core.substr(d1 + 1, d2 - d1 - 1), text);
  auto patch = version_number(core.substr(d2 + 1), text);
  if (!major || !minor || !patch) return fail();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::expected<Url, std::string> parse_url(std::string_view text) {
  auto fail = [&] { return std::unexpected("invalid URL `" + std::string(text) + "`"); };
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return fail();
  Url url;
  url.scheme = std::string(text.substr(0, sep));
  for (std::size_t i = 0; i < url.scheme.size(); ++i) {
    const char c = url.scheme[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // The scheme must start with a letter; digits, "+", "-" and "." are accepted only after it.
    if (!(alpha || (i > 0 && other))) return fail();
  }
  std::string_view rest = text.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // An address without a path gets "/", so the path is never empty.
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    const auto port_text = authority.substr(colon + 1);
    if (!is_digits(port_text)) return fail();
    unsigned value = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value == 0 ||
        value > 65535) {
      return fail();
    }
    url.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  // Tested after the port is removed, so ":80" alone fails for want of a host. User names and
  // bracketed IPv6 hosts are refused too.
  if (authority.empty() || authority.find_first_of(" @?#[]\\") != std::string_view::npos) {
    return fail();
  }
  url.host = std::string(authority);
  return url;
}

std::string content_security_policy(std::string_view auth_frontend_origin) {
  const std::vector<Directive> directives = {
      {"default-src", {"'self'", "customprotocol:", "asset:"}},
      {"base-uri", {"'self'"}},
      {"object-src", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'", std::string(auth_frontend_origin)}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src",
       {"'self'", "asset:", std::string(kAssetProtocolOrigin), "data:", "blob:", "https:"}},
      {"media-src", {"'self'", "blob:"}},
      {"worker-src", {"'self'", "blob:"}},
      {"connect-src", {"'self'", "ipc:", std::string(kIpcOrigin), "https:", "wss:", "ws:"}},
  };
  std::string out;
  for (const auto& d : directives) {
    // The separator goes before each directive but the first, so the policy begins "default-src
    // 'self' customprotocol: asset:; base-uri 'self'" and has no trailing semicolon.
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      if (s.empty()) continue;  // an unset origin setting adds nothing
      out += ' ';
      out += s;
    }
  }
  return out;
}

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 640;
  w.height = 900;
  w.overlay_title_bar = true;
  w.hidden_title = true;
  return w;
}

const std::array<std::uint8_t, kIconSide * kIconSide * 4>& default_window_icon() {
  return kDefaultIcon;
}

std::expected<Configuration, std::string> configuration() {
  Configuration c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = settings::identifier;

  c.windows.push_back(main_window());
  c.security.csp = content_security_policy(settings::auth_frontend_origin);

  // The port setting is checked by parsing the finished URL. A value such as "0" or "abc" makes
  // configuration() fail, and build_context() with it.
  auto dev_url = parse_url(std::string("http://localhost:") + settings::dev_server_port + "/");
  if (!dev_url) return std::unexpected(dev_url.error());
  c.dev_url = std::move(*dev_url);
  c.frontend_dist = "../dist";

  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  c.helper_programs = {"binaries/brixel", "binaries/vantor"};
  return c;
}

std::expected<shell::AppContext, std::string> build_context(
    std::shared_ptr<const shell::AssetTable> assets) {
  auto config = configuration();
  if (!config) return std::unexpected(config.error());

  // Parsed only as a check; the context receives the original version text.
  auto version = parse_semantic_version(config->version);
  if (!version) return std::unexpected(version.error());

  // Resolving comes first, because the checker takes over the resolved capabilities along with a
  // catalogue of its own.
  auto resolved = shell::acl::resolve_capabilities(permission_catalogue(), window_capabilities());
  if (!resolved) return std::unexpected(resolved.error());
  auto checker = shell::acl::make_permission_checker(permission_catalogue(), std::move(*resolved));
  if (!checker) return std::unexpected(checker.error());

  shell::AppContext ctx;
  // The identity copies its strings, since the version is needed again for the package; the
  // members moved below aren't read from config afterwards.
  ctx.identity = {config->product_name, config->version, config->identifier};
  ctx.package = {std::string(kProductName), config->version, "Ulmio", "Ulmio AI desktop assistant",
                 "ulmio-app"};
  ctx.windows = std::move(config->windows);
  ctx.content_security_policy = std::move(config->security.csp);
  ctx.helper_programs = std::move(config->helper_programs);
  ctx.default_window_icon_rgba.assign(kDefaultIcon.begin(), kDefaultIcon.end());
  ctx.assets = std::move(assets);
  ctx.permissions = std::move(*checker);
  return ctx;
}

}  // namespace ulmio::manifest
