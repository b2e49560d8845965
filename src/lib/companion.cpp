/*
 * Answers both companion calls with an error naming the command; the flag is ignored.
 */
#include "lib/commands.h"

namespace ulmio::lib {

NullResult close_companion(shell::AppHandle&) {
  return std::unexpected(not_available("close_companion"));
}
NullResult set_companion_enabled(shell::AppHandle&, bool) {
  return std::unexpected(not_available("set_companion_enabled"));
}

}  // namespace ulmio::lib
