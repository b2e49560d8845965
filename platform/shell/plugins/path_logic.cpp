/*
 * Works on paths as text, without looking at the disk, so links are not followed and nothing has
 * to exist. normalize is the common base: join and resolve finish with it, dirname and basename
 * start with it, and extname alone reads the path as given.
 */
#include "path_logic.h"

#include <filesystem>

namespace shell::plugins::paths {

namespace fs = std::filesystem;

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  // lexically_normal keeps a trailing slash, as in "/a/b/", so it is trimmed afterwards; the size
  // test spares the root "/".
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
  fs::path p;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (p.empty()) {
      p = part;
    } else {
      // A later absolute part is appended, not a restart: join("/a", "/b") is "/a/b".
      p /= fs::path(part).relative_path();
    }
  }
  return normalize(p.string());
}

// {"/a", "/c", "d"} gives "/c/d": the walk starts at "d" and stops at "/c", so "/a" is never read.
// With no usable part the result is `cwd` itself.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  fs::path p;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    p = fs::path(*it) / p;
    if (p.is_absolute()) break;
  }
  if (!p.is_absolute()) p = fs::path(cwd) / p;
  return normalize(p.string());
}

// "/a/b/" gives "/a" and "/a" gives "/", while the root and a bare name such as "a" are errors.
std::expected<std::string, std::string> dirname(std::string_view path) {
  const fs::path p = fs::path(normalize(path));
  if (!p.has_parent_path() || p == p.root_path()) {
    return std::unexpected("Couldn't get the parent directory");
  }
  return p.parent_path().string();
}

std::expected<std::string, std::string> extname(std::string_view path) {
  const auto ext = fs::path(path).extension().string();
  // A lone dot counts as no extension, so "a." fails, as does ".bashrc", whose dot starts the
  // name.
  if (ext.size() < 2) return std::unexpected("Couldn't get the extension of the file");
  return ext.substr(1);
}

std::expected<std::string, std::string> basename(std::string_view path, std::string_view ext) {
  std::string name = fs::path(normalize(path)).filename().string();
  if (name.empty() || name == "/" || name == "." || name == "..") {
    return std::unexpected("Couldn't get the basename");
  }
  if (!ext.empty()) {
    std::string suffix = ext.starts_with('.') ? std::string(ext) : "." + std::string(ext);
    // The suffix must be shorter than the name: "a.txt" with "txt" or ".txt" gives "a", but ".txt"
    // stays whole and never becomes empty.
    if (name.size() > suffix.size() && name.ends_with(suffix))
      name.resize(name.size() - suffix.size());
  }
  return name;
}

}  // namespace shell::plugins::paths
