/*
 * Both PDF commands report themselves as not available: their arguments go unused and no file is
 * read or written.
 */
#include "lib/commands.h"

namespace ulmio::lib {

TextResult read_pdf(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("read_pdf"));
}
TextResult write_pdf(shell::AppHandle&, const std::string&, const std::string&,
                     const std::optional<std::string>&) {
  return std::unexpected(not_available("write_pdf"));
}

}  // namespace ulmio::lib
