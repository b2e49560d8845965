#include "computer/commands.h"

#include <string_view>

namespace ulmio::computer {
namespace {

// The answer of a command whose body is not built yet.
std::string not_available(std::string_view command) {
  return std::string(command) + " is not available in this build yet";
}

}  // namespace

Result computer_open_app(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("computer_open_app"));
}
Result computer_snapshot(shell::AppHandle&, std::optional<std::int32_t>, std::optional<std::uint32_t>) {
  return std::unexpected(not_available("computer_snapshot"));
}
Result computer_click(shell::AppHandle&, const std::string&, const std::optional<std::string>&, std::optional<bool>) {
  return std::unexpected(not_available("computer_click"));
}
Result computer_fill(shell::AppHandle&, const std::string&, const std::string&) {
  return std::unexpected(not_available("computer_fill"));
}
Result computer_type(shell::AppHandle&, const std::string&) {
  return std::unexpected(not_available("computer_type"));
}
Result computer_press(shell::AppHandle&, const std::string&, const std::optional<std::vector<std::string>>&) {
  return std::unexpected(not_available("computer_press"));
}
Result computer_scroll(shell::AppHandle&, const std::optional<std::string>&, std::int32_t, std::optional<std::int32_t>) {
  return std::unexpected(not_available("computer_scroll"));
}
Result computer_diff(shell::AppHandle&) {
  return std::unexpected(not_available("computer_diff"));
}
Result computer_cancel_active() {
  return std::unexpected(not_available("computer_cancel_active"));
}

}  // namespace ulmio::computer
