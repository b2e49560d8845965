#pragma once
// What the "os" plugin reports about the running system.
#include <optional>
#include <string>

#include "shell/json.h"

namespace shell::plugins {

struct OsInfo {
  std::string eol = "\n";
  std::string os_type = "linux";
  std::string platform = "linux";
  std::string family = "unix";
  std::string version;  // kernel release
  std::string arch;     // "x86_64", "aarch64", …
  std::string exe_extension;
  std::optional<std::string> locale;  // BCP 47, such as "en-US"
  std::string hostname;
};

OsInfo current_os_info();

// "en_US.UTF-8" → "en-US"; "C" and "POSIX" → nullopt.
std::optional<std::string> bcp47_from_posix_locale(const std::string& posix);

// The page data ({eol, os_type, platform, family, version, arch, exe_extension}).
Json os_page_data(const OsInfo& info);

}  // namespace shell::plugins
