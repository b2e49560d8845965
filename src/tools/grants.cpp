// The grant commands: validate a path, then widen the application's file-access scope.
#include <memory>

#include "shell/file_access_scope.h"
#include "tools/commands.h"
#include "tools/path_policy.h"

namespace ulmio::tools {

namespace {
// Each grant command puts its own prefix before this text.
constexpr const char* kNoScope = "the file-access scope is not available";
}

// Validation comes before the scope lookup, so a refused path never reaches the scope. What is
// granted is the canonical path, not the text the caller sent.
TextResult grant_file_access(shell::AppHandle& app, const std::string& path) {
  auto canonical = validate_existing_grant_path(path, true, home_dir, system_probe());
  if (!canonical) return std::unexpected(canonical.error());
  auto scope = app.state<shell::FileAccessScope>();
  if (!scope) return std::unexpected(std::string("Failed to grant file access: ") + kNoScope);
  if (auto added = scope->allow_file(*canonical); !added) {
    return std::unexpected("Failed to grant file access: " + added.error());
  }
  // Only the returned text goes through utf8_lossy; the scope was given the path itself.
  return utf8_lossy(*canonical);
}

// Same order as grant_file_access, but validation gets false instead of true, and `recursive` goes
// to the scope unchanged.
TextResult grant_folder_access(shell::AppHandle& app, const std::string& path, bool recursive) {
  auto canonical = validate_existing_grant_path(path, false, home_dir, system_probe());
  if (!canonical) return std::unexpected(canonical.error());
  auto scope = app.state<shell::FileAccessScope>();
  if (!scope) return std::unexpected(std::string("Failed to grant access: ") + kNoScope);
  if (auto added = scope->allow_directory(*canonical, recursive); !added) {
    return std::unexpected("Failed to grant access: " + added.error());
  }
  return utf8_lossy(*canonical);
}

// Grants nothing and leaves the app handle unused. Unlike the grant commands it passes no home_dir
// and calls a different check, so a path accepted here may still be refused there.
TextResult canonicalize_agent_path(shell::AppHandle&, const std::string& path,
                                   bool allow_missing_leaf) {
  auto canonical = canonicalize_path(path, allow_missing_leaf, system_probe());
  if (!canonical) return std::unexpected(canonical.error());
  return utf8_lossy(*canonical);
}

}  // namespace ulmio::tools
