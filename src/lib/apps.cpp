/*
 * Answers both application calls with the not_available error, leaving the handle and the string
 * unread.
 */
#include "lib/commands.h"

namespace ulmio::lib {

TextResult open_app(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("open_app"));
}
TextResult close_app(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("close_app"));
}

}  // namespace ulmio::lib
