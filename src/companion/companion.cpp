#include <string>
#include <string_view>

#include "companion/commands.h"

namespace ulmio::companion {
namespace {

// The answer of a command whose body is not built yet.
std::string not_available(std::string_view command) {
  return std::string(command) + " is not available in this build yet";
}

}  // namespace

NullResult close_companion(shell::AppHandle&) {
  return std::unexpected(not_available("close_companion"));
}
NullResult set_companion_enabled(shell::AppHandle&, bool) {
  return std::unexpected(not_available("set_companion_enabled"));
}

}  // namespace ulmio::companion
