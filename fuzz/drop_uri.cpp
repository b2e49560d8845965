// The window's file-drop reader: a "text/uri-list" body from another program. Invariants: no
// path that comes out holds a NUL; a path written as a file URI comes out as that same path; the
// drop event sorts every path into what travels to the page (UTF-8) and what is refused, and
// its JSON is written without a throw.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "file_drop.h"
#include "invariants.h"
#include "shell/json.h"

namespace {

std::string file_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Any body: local paths only, none with a NUL, and the event is written whole.
  const auto paths = shell::local_paths_from_uri_list(text);
  for (const auto& p : paths) {
    fuzz::check(p.find('\0') == std::string::npos, "NUL in a dropped path", p);
    fuzz::check(p.starts_with('/'), "dropped path not absolute", p);
  }
  const auto dropped = shell::sort_dropped_paths(paths);
  fuzz::check(dropped.paths.size() + dropped.refused.size() == paths.size(), "paths lost");
  for (const auto& p : dropped.paths) fuzz::check(base::utf8::is_valid(p), "path not UTF-8", p);
  const std::string event =
      base::json::write(shell::Json{{"paths", dropped.paths}, {"refused", dropped.refused}});
  fuzz::check(!shell::Json::parse(event, nullptr, false).is_discarded(), "event not JSON", event);

  // The input as a path of its own: dropped as a file URI, it is the path that comes out.
  std::string path = "/" + std::string(text);
  if (path.find('\0') != std::string::npos) return 0;
  const auto back = shell::local_paths_from_uri_list(file_uri(path) + "\r\n");
  fuzz::check(back.size() == 1 && back[0] == path, "dropped path changed", path);
  return 0;
}
