/*
 * Builds the shared error text: "open_app" gives "open_app is not available in this build yet".
 */
#include <string>
#include <string_view>

#include "lib/commands.h"

namespace ulmio::lib {

std::string not_available(std::string_view command) {
  return std::string(command) + " is not available in this build yet";
}

}  // namespace ulmio::lib
