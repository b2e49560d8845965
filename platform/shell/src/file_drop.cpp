#include "file_drop.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/utf8.h"
#include "web_logic.h"

namespace shell {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::optional<std::string> local_path_of(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // Another machine's file is no file here.
    const bool this_machine =
        host.empty() || (host.size() == 9 && starts_with_ignoring_case(host, "localhost"));
    if (!this_machine) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // Escaped or not, a NUL ends a file name early: the path would name another file.
  if (rest.find('\0') != std::string_view::npos) return std::nullopt;
  // An escaped "/" would join two names into one: not a path anyone meant.
  for (std::size_t i = 0; i + 2 < rest.size(); ++i) {
    if (rest[i] == '%' && rest[i + 1] == '2' && (rest[i + 2] == 'F' || rest[i + 2] == 'f')) {
      return std::nullopt;
    }
  }
  return percent_decode(rest);
}

}  // namespace

std::vector<std::string> local_paths_from_uri_list(std::string_view text) {
  std::vector<std::string> paths;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Some sources end the list with a NUL, or pad lines with blanks.
    auto is_blank = [](char c) { return c == '\r' || c == '\0' || c == ' ' || c == '\t'; };
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.starts_with('#')) continue;
    if (auto path = local_path_of(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

DroppedFiles sort_dropped_paths(std::vector<std::string> paths) {
  DroppedFiles sorted;
  for (auto& path : paths) {
    if (base::utf8::is_valid(path)) {
      sorted.paths.push_back(std::move(path));
    } else {
      sorted.refused.push_back(base::utf8::lossy(path));
    }
  }
  return sorted;
}

}  // namespace shell
