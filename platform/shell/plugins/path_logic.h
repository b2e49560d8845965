#pragma once
// Path helpers of the "path" command group that need no system call.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace shell::plugins::paths {

// Lexically normal form: "." and ".." folded, no trailing "/" (except the root), "" → ".".
std::string normalize(std::string_view path);
// The parts joined with "/" and normalised; empty parts are skipped.
std::string join(const std::vector<std::string>& parts);
// From right to left until an absolute path is formed, else on top of `cwd`; normalised.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::expected<std::string, std::string> dirname(std::string_view path);
std::expected<std::string, std::string> extname(std::string_view path);
std::expected<std::string, std::string> basename(std::string_view path, std::string_view ext);

}  // namespace shell::plugins::paths
