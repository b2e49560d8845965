#pragma once
// Path canonicalisation and the protected-location policy behind the grant commands and the
// PDF output path. The logic is pure: the file system and the home folder come in through
// `FsProbe` and a home provider, so tables can test it.
#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ulmio::tools {

// Locations that are refused only when they are the path itself.
inline constexpr std::array<std::string_view, 6> kProtectedExact = {"/",     "/Users", "/Volumes",
                                                                    "/home", "/media", "/mnt"};
// Locations refused together with everything below them ("/root" only when it is not home).
inline constexpr std::array<std::string_view, 22> kProtectedRoots = {
    "/etc",          "/var",     "/tmp",  "/usr", "/bin",  "/sbin", "/System", "/Library",
    "/Applications", "/private", "/proc", "/sys", "/dev",  "/boot", "/run",    "/lib",
    "/lib32",        "/lib64",   "/opt",  "/srv", "/snap", "/root"};
// Entries of the home folder refused together with everything below them.
inline constexpr std::array<std::string_view, 16> kProtectedHomeEntries = {
    ".ssh",    ".gnupg", ".aws",   ".azure", ".kube",   ".config",          ".local",  ".git",
    ".docker", ".env",   ".netrc", ".npmrc", ".pypirc", ".git-credentials", "Library", ".Trash"};

enum class EntryKind { regular, directory, symlink, other };

// The system calls the policy needs. Failures carry an errno value.
struct FsProbe {
  std::function<std::expected<std::string, int>(const std::string&)> resolve;     // realpath
  std::function<std::expected<EntryKind, int>(const std::string&)> inspect_link;  // lstat
  std::function<std::expected<EntryKind, int>(const std::string&)> inspect;       // stat
};
const FsProbe& system_probe();

// The home folder as the shell's path resolver reports it ($HOME, else the password entry).
std::expected<std::string, std::string> home_dir();
using HomeProvider = std::function<std::expected<std::string, std::string>()>;

// The system's text for an errno value.
std::string system_error_text(int err);

// A path split the way a path library splits it: components without empty ones or ".", so
// "/a/b/" names "b" with parent "/a", "/a/.." has no file name, "/" has no parent.
struct PathParts {
  std::optional<std::string> parent;
  std::optional<std::string> file_name;
  std::string last_entry;  // the path without trailing "/" or "/." (what lstat should see)
};
PathParts split_path(std::string_view path);

bool is_absolute(std::string_view path);
// Same path or below it, comparing whole components.
bool same_or_below(std::string_view path, std::string_view base);
// Canonical path and canonical home: protected or overly broad. A path inside the home is
// judged by the home rules only (the home itself and its protected entries), unless the home is
// itself a listed location.
bool is_protected_path(std::string_view canonical, std::string_view home);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The steps of the commands, with their exact error texts. Both give the canonical path as
// the system spells it (bytes); answers to the page go through utf8_lossy.
std::expected<std::string, std::string> canonicalize_path(const std::string& path,
                                                          bool allow_missing_leaf,
                                                          const FsProbe& probe);
std::expected<std::string, std::string> validate_existing_grant_path(const std::string& path,
                                                                     bool expect_file,
                                                                     const HomeProvider& home,
                                                                     const FsProbe& probe);

}  // namespace ulmio::tools
