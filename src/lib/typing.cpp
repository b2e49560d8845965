/*
 * Answers each typing request with a not-available error, typing nothing.
 */
#include "lib/commands.h"

namespace ulmio::lib {

TextResult type_text(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("type_text"));
}

}  // namespace ulmio::lib
