/*
 * Holds the decisions of the web side as functions of their arguments, apart from any window or
 * web view: reading IPC requests, extending the content policy, finding and unpacking assets, and
 * placing window controls. Malformed input or a failed lookup gives an empty optional. Request
 * text is split at its separators before it is percent-decoded, so an encoded separator stays part
 * of its value.
 */
#include "web_logic.h"

#include <brotli/decode.h>

#include <algorithm>

namespace shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Decodes once: `%2541` becomes `%41`, not `A`. A plus sign stays a plus sign.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: in `%4` the second would be at index 2, equal to the size, so
    // the whole text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    // A zero byte would end the text early for any C function that receives it.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

std::optional<std::string> command_from_ipc_path(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  return percent_decode(path);
}

// Reads values such as `ahead=[["name",{}]]`, percent-encoded. No such part gives an empty list;
// one bad entry refuses the whole query, so a caller never gets half of the calls.
std::optional<std::vector<AheadCall>> ahead_calls_from_ipc_query(std::string_view query) {
  std::vector<AheadCall> calls;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    constexpr std::string_view key = "ahead=";
    if (!part.starts_with(key)) continue;
    auto text = percent_decode(part.substr(key.size()));
    if (!text) return std::nullopt;
    const Json list = Json::parse(*text, nullptr, false);
    // Also catches text that is not JSON, as the parser then returns a discarded value instead of
    // throwing.
    if (!list.is_array()) return std::nullopt;
    for (const Json& pair : list) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_object()) {
        return std::nullopt;
      }
      const auto& command = pair[0].get_ref<const std::string&>();
      if (command.empty()) return std::nullopt;
      calls.push_back(AheadCall{command, pair[1]});
    }
  }
  return calls;
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  // The first bar divides: `plugin:window|start_dragging` gives `window` and `start_dragging`, and
  // further bars stay in the command. Either half may be empty.
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

// Adds sources to a policy and keeps its directives in order: `default-src 'self'; script-src
// 'self'` with the script source `'nonce-x'` becomes `default-src 'self'; script-src 'self'
// 'nonce-x'`.
std::string page_policy(std::string_view base, const std::vector<std::string>& script_sources,
                        const std::vector<std::string>& style_sources) {
  struct Directive {
    std::string text;
    std::string name;
  };
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= base.size()) {
    auto end = base.find(';', start);
    if (end == std::string_view::npos) end = base.size();
    const auto part = trim(base.substr(start, end - start));
    if (!part.empty()) {
      const auto space = part.find_first_of(" \t");
      directives.push_back({std::string(part), std::string(part.substr(0, space))});
    }
    start = end + 1;
  }
  auto extend = [&](std::string_view name, const std::vector<std::string>& sources) {
    if (sources.empty()) return;
    for (auto& d : directives) {
      if (d.name != name) continue;
      // Browsers ignore 'unsafe-inline' once a list holds a hash or nonce, so adding one here
      // would block inline code the policy allows.
      if (d.text.find("'unsafe-inline'") != std::string::npos) return;
      for (const auto& s : sources) d.text += " " + s;
      // Stops at the first match, since browsers ignore a repeated directive.
      return;
    }
    Directive d{std::string(name), std::string(name)};
    for (const auto& s : sources) d.text += " " + s;
    directives.push_back(std::move(d));
  };
  extend("script-src", script_sources);
  extend("style-src", style_sources);
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.text;
  }
  return out;
}

// The result points into `table`, which must outlive it.
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path) {
  std::string key(path.empty() ? "/" : path);
  if (!key.starts_with('/')) key.insert(key.begin(), '/');
  if (auto it = table.files.find(key); it != table.files.end()) {
    return ResolvedAsset{key, &it->second};
  }
  // A last component without a dot is taken for a route of the page: `/settings/profile` gets
  // index.html, while a missing `/app.js` stays missing.
  const auto last = key.substr(key.rfind('/') + 1);
  if (last.find('.') == std::string::npos) {
    if (auto it = table.files.find("/index.html"); it != table.files.end()) {
      return ResolvedAsset{"/index.html", &it->second};
    }
  }
  return std::nullopt;
}

bool is_html_path(std::string_view path) {
  return path.ends_with(".html") || path.ends_with(".htm");
}

std::optional<std::string> brotli_decode(std::string_view compressed, std::size_t expected_size) {
  std::string out(expected_size, '\0');
  // In: the room in the buffer; out: the bytes written. A longer result fails in the decoder, a
  // shorter one at the size comparison.
  std::size_t decoded = expected_size;
  const auto result = BrotliDecoderDecompress(compressed.size(),
                                              reinterpret_cast<const uint8_t*>(compressed.data()),
                                              &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != expected_size) return std::nullopt;
  return out;
}

// A second crash within the window is not reloaded, so a page that crashes on load cannot loop; at
// exactly the window's length it is reloaded again.
bool reload_after_renderer_crash(std::optional<std::chrono::steady_clock::time_point> last_reload,
                                 std::chrono::steady_clock::time_point now) {
  return !last_reload || now - *last_reload >= kRendererCrashWindow;
}

ControlsInsets controls_insets(ControlsRect controls, int view_width) {
  if (controls.width <= 0 || controls.height <= 0 || view_width <= 0) return {};
  ControlsInsets out;
  out.height = std::max(0, controls.y + controls.height);
  // The buttons belong to the edge their centre is nearer to; the covered width runs from that
  // edge to the far side of the buttons.
  if (2 * controls.x + controls.width >= view_width) {
    // In a view 800 wide, buttons at x 700 with width 100 give 2 * 700 + 100 = 1500, at least 800,
    // so right is 100. At x 0 with width 80 the sum is 80, and left is 80.
    out.right = std::clamp(view_width - controls.x, 0, view_width);
  } else {
    out.left = std::clamp(controls.x + controls.width, 0, view_width);
  }
  return out;
}

// Only integers enter the script, so nothing needs escaping. All three properties are set each
// time, which clears the old side when the buttons move.
std::string controls_insets_script(ControlsInsets insets) {
  const auto px = [](int v) { return "'" + std::to_string(v) + "px'"; };
  return "(() => { const s = document.documentElement && document.documentElement.style; "
         "if (!s) return; s.setProperty('--window-controls-left', " +
         px(insets.left) + "); s.setProperty('--window-controls-right', " + px(insets.right) +
         "); s.setProperty('--window-controls-height', " + px(insets.height) + "); })();";
}

}  // namespace shell
