/*
 * Picks a content type from the extension of a path's last component by a linear search of a fixed
 * table; a path without a known extension is served as plain bytes.
 */
#include "shell/mime.h"

#include <array>
#include <utility>

namespace shell {
namespace {

// Keys are lower case and have no dot, as the comparison below needs. The array size is spelled
// out, so it changes with the number of rows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
}};

// Folds only `a`, so `b` must already be lower case: ("PNG", "png") matches, ("png", "PNG") does
// not. ASCII only, independent of the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view mime_type_for_path(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched in the last component alone, so the dot in `/v1.2/readme` is not taken for an
  // extension. `app.min.js` gives `js`; a trailing dot gives an empty extension, which matches no
  // row.
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto ext = name.substr(dot + 1);
    for (const auto& [e, type] : kTypes) {
      if (equal_ignoring_case(ext, e)) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
