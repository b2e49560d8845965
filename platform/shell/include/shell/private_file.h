#pragma once
// Replacing a file atomically: readers see the old content or the new, never a part.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// Which step of an atomic write failed, and the errno it failed with, so each caller can
// word its own message.
struct PrivateFileError {
  enum class Step { create_temp, set_mode, write, sync, close, rename };
  Step step;
  int error;
};

// Replaces `path` with `data`, readable by the owner only (0600). The data goes to a temporary
// file created exclusively in the same folder, is synced, and is renamed over `path`, so a reader
// sees the old or the new content, never a part, and a crash never leaves a half-written file.
// The temporary file is removed on failure. The folder must exist.
[[nodiscard]] std::expected<void, PrivateFileError> write_private_file(
    const std::filesystem::path& path, std::string_view data);

// The same for a file of the user's that others may read: the new file gets `mode`.
[[nodiscard]] std::expected<void, PrivateFileError> replace_file_atomically(
    const std::filesystem::path& path, std::string_view data, mode_t mode);

// The same for the entry `name` of the folder `dir_fd` (an O_PATH descriptor does): the
// temporary file and the rename both stay inside that folder, whatever its path is meanwhile.
[[nodiscard]] std::expected<void, PrivateFileError> replace_file_atomically_at(
    int dir_fd, const std::string& name, std::string_view data, mode_t mode);

}  // namespace shell
