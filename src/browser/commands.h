/*
 * Drives one browser session for the application through a start-up hook, an exit hook and a set
 * of page commands. init has to run first, because it stores the profile folder that goes on the
 * brixel command line; a runner call before that fails with "BrowserConfig not initialized".
 * Outcomes travel in Result, with JSON on the value side and a readable text on the error side, so
 * callers test the Result before they use the value.
 */
#pragma once
// The browser commands: each runs on a worker thread and answers a JSON value or an error text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "browser/types.h"
#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::browser {

using Result = std::expected<shell::Json, std::string>;

// Start-up and exit hooks.
std::expected<void, std::string> init(shell::AppHandle& app);
// Returns quietly when init has stored no configuration or the brixel program cannot be located.
// The void result means the caller gets no sign that nothing was started.
void shutdown_blocking(shell::AppHandle& app);  // starts the close; never waits for it

Result browser_open(shell::AppHandle& app, const std::string& url);
Result browser_snapshot(shell::AppHandle& app, const std::optional<SnapshotOpts>& opts);
Result browser_click(shell::AppHandle& app, const std::string& target);
Result browser_dblclick(shell::AppHandle& app, const std::string& target);
Result browser_check(shell::AppHandle& app, const std::string& target);
Result browser_uncheck(shell::AppHandle& app, const std::string& target);
Result browser_hover(shell::AppHandle& app, const std::string& target);
Result browser_scrollintoview(shell::AppHandle& app, const std::string& target);
Result browser_get_text(shell::AppHandle& app, const std::string& target);
Result browser_get_value(shell::AppHandle& app, const std::string& target);
Result browser_fill(shell::AppHandle& app, const std::string& target, const std::string& text);
Result browser_type(shell::AppHandle& app, const std::string& target, const std::string& text);
Result browser_select(shell::AppHandle& app, const std::string& target, const std::string& value);
Result browser_press(shell::AppHandle& app, const std::string& key);
Result browser_keyboard_insert(shell::AppHandle& app, const std::string& text);
Result browser_frame(shell::AppHandle& app, const std::string& selector);
Result browser_wait(shell::AppHandle& app, std::optional<std::uint32_t> milliseconds,
                    const std::optional<std::string>& selector);
Result browser_scroll(shell::AppHandle& app, const std::string& direction,
                      std::optional<std::uint32_t> pixels);
Result browser_find(shell::AppHandle& app, const std::string& locator, const std::string& value,
                    const std::string& action, const std::optional<std::string>& text);
Result browser_dialog(shell::AppHandle& app, const std::string& action,
                      const std::optional<std::string>& text);
Result browser_upload(shell::AppHandle& app, const std::string& target,
                      const std::vector<std::string>& files);
Result browser_screenshot(shell::AppHandle& app, std::optional<bool> full);
Result browser_diff_snapshot(shell::AppHandle& app, const std::optional<std::string>& selector);
Result browser_tab(shell::AppHandle& app, const std::string& action,
                   const std::optional<std::string>& target);
// Steps that come from read_batch_steps already have a known verb and their required text fields;
// an optional field is present only if it was given a non-null value.
Result browser_batch(shell::AppHandle& app, const std::vector<BatchStep>& steps,
                     std::optional<bool> bail);
Result browser_close(shell::AppHandle& app);
Result browser_cancel_active(shell::AppHandle& app);

}  // namespace ulmio::browser
