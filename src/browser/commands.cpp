#include "browser/commands.h"
#include "lib/commands.h"

namespace ulmio::browser {

std::expected<void, std::string> init(shell::AppHandle&) { return {}; }
void shutdown_blocking(shell::AppHandle&) {}

Result browser_open(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_open"));
}
Result browser_snapshot(shell::AppHandle&, const std::optional<SnapshotOpts>&) {
  return std::unexpected(lib::not_available("browser_snapshot"));
}
Result browser_click(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_click"));
}
Result browser_dblclick(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_dblclick"));
}
Result browser_check(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_check"));
}
Result browser_uncheck(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_uncheck"));
}
Result browser_hover(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_hover"));
}
Result browser_scrollintoview(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_scrollintoview"));
}
Result browser_get_text(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_get_text"));
}
Result browser_get_value(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_get_value"));
}
Result browser_fill(shell::AppHandle&, const std::string&, const std::string&) {
  return std::unexpected(lib::not_available("browser_fill"));
}
Result browser_type(shell::AppHandle&, const std::string&, const std::string&) {
  return std::unexpected(lib::not_available("browser_type"));
}
Result browser_select(shell::AppHandle&, const std::string&, const std::string&) {
  return std::unexpected(lib::not_available("browser_select"));
}
Result browser_press(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_press"));
}
Result browser_keyboard_insert(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_keyboard_insert"));
}
Result browser_frame(shell::AppHandle&, const std::string&) {
  return std::unexpected(lib::not_available("browser_frame"));
}
Result browser_wait(shell::AppHandle&, std::optional<std::uint32_t>, const std::optional<std::string>&) {
  return std::unexpected(lib::not_available("browser_wait"));
}
Result browser_scroll(shell::AppHandle&, const std::string&, std::optional<std::uint32_t>) {
  return std::unexpected(lib::not_available("browser_scroll"));
}
Result browser_find(shell::AppHandle&, const std::string&, const std::string&, const std::string&, const std::optional<std::string>&) {
  return std::unexpected(lib::not_available("browser_find"));
}
Result browser_dialog(shell::AppHandle&, const std::string&, const std::optional<std::string>&) {
  return std::unexpected(lib::not_available("browser_dialog"));
}
Result browser_upload(shell::AppHandle&, const std::string&, const std::vector<std::string>&) {
  return std::unexpected(lib::not_available("browser_upload"));
}
Result browser_screenshot(shell::AppHandle&, std::optional<bool>) {
  return std::unexpected(lib::not_available("browser_screenshot"));
}
Result browser_diff_snapshot(shell::AppHandle&, const std::optional<std::string>&) {
  return std::unexpected(lib::not_available("browser_diff_snapshot"));
}
Result browser_tab(shell::AppHandle&, const std::string&, const std::optional<std::string>&) {
  return std::unexpected(lib::not_available("browser_tab"));
}
Result browser_batch(shell::AppHandle&, const std::vector<BatchStep>&, std::optional<bool>) {
  return std::unexpected(lib::not_available("browser_batch"));
}
Result browser_close(shell::AppHandle&) {
  return std::unexpected(lib::not_available("browser_close"));
}
Result browser_cancel_active(shell::AppHandle&) {
  return std::unexpected(lib::not_available("browser_cancel_active"));
}

}  // namespace ulmio::browser
