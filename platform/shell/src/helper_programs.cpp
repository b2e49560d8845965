/*
 * Turns the name of a declared helper program into its path beside the executable, checking the
 * declaration first and the disk second; each refusal comes back as text.
 */
#include <system_error>

#include "base/utf8.h"
#include "shell/app.h"

namespace shell {

std::expected<std::filesystem::path, std::string> helper_program(const AppHandle& app,
                                                                 std::string_view name) {
  bool declared = false;
  for (const auto& entry : app.context().helper_programs) {
    // The declaration names the file as the bundle holds it; its last component is the name.
    if (std::filesystem::path(entry).filename() == name) declared = true;
  }
  // `sub/tool` never equals a last component, so it is refused even when the bundle entry reads
  // `sub/tool`; the caller passes `tool`.
  if (!declared) {
    return std::unexpected("helper program `" + std::string(name) + "` is not declared");
  }
  const auto program = app.executable_dir() / name;
  const std::string shown = base::utf8::lossy(program.native());
  std::error_code ec;
  // Follows links, so a link to a regular file passes; the error code overload reports failure
  // without throwing.
  const auto status = std::filesystem::status(program, ec);
  if (!std::filesystem::exists(status))
    return std::unexpected(shown + ": No such file or directory");
  if (!std::filesystem::is_regular_file(status))
    return std::unexpected(shown + ": not a regular file");
  return program;
}

}  // namespace shell
