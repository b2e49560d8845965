#pragma once
#include <filesystem>
#include <string>

namespace shell::plugins::files {

// Writes `data` to `path` through a temporary file that is renamed over it, mode 0600.
bool write_private_file(const std::filesystem::path& path, const std::string& data);

}  // namespace shell::plugins::files
