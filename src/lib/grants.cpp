/*
 * Answers the three path calls with an error naming the command. No path is looked at or changed,
 * and no access is recorded.
 */
#include "lib/commands.h"

namespace ulmio::lib {

TextResult grant_file_access(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("grant_file_access"));
}
TextResult grant_folder_access(shell::AppHandle&, const std::string&, bool) {
  return std::unexpected(not_available("grant_folder_access"));
}
TextResult canonicalize_agent_path(shell::AppHandle&, const std::string&, bool) {
  return std::unexpected(not_available("canonicalize_agent_path"));
}

}  // namespace ulmio::lib
