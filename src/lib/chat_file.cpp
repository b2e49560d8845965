/*
 * Answers with an error, which callers can tell from an empty choice.
 */
#include "lib/commands.h"

namespace ulmio::lib {

std::expected<std::optional<std::string>, std::string> pick_chat_file(shell::AppHandle&) {
  return std::unexpected(not_available("pick_chat_file"));
}

}  // namespace ulmio::lib
