/*
 * Compares a length with its limit and words the error; with max 5, 5 passes and 6 fails.
 */
#include "sidecar/checks.h"

namespace ulmio::sidecar {

Check check_len(std::string_view name, std::size_t length, std::size_t max) {
  if (length <= max) return {};
  return std::unexpected(std::string(name) + " too long: " + std::to_string(length) +
                         " chars (max " + std::to_string(max) + ")");
}

}  // namespace ulmio::sidecar
