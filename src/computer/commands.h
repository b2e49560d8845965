/*
 * Declares the calls that open an application, read its UI, act on it and cancel. They share one
 * answer type: a JSON value on success, otherwise an error text ready to show. An optional
 * argument keeps "not given" distinct from any real value, such as a `delta_x` of 0, so the choice
 * of a default is not made at this boundary.
 */
#pragma once
// The computer-control commands: each runs as a task on a worker thread and
// starts vantor at most once.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::computer {

using Result = std::expected<shell::Json, std::string>;

Result computer_open_app(shell::AppHandle& app, const std::string& identifier);
Result computer_snapshot(shell::AppHandle& app, std::optional<std::int32_t> pid,
                         std::optional<std::uint32_t> page);
Result computer_click(shell::AppHandle& app, const std::string& target,
                      const std::optional<std::string>& button, std::optional<bool> ax);
Result computer_fill(shell::AppHandle& app, const std::string& target, const std::string& text);
Result computer_type(shell::AppHandle& app, const std::string& text);
Result computer_press(shell::AppHandle& app, const std::string& key,
                      const std::optional<std::vector<std::string>>& modifiers);
Result computer_scroll(shell::AppHandle& app, const std::optional<std::string>& target,
                       std::int32_t delta_y, std::optional<std::int32_t> delta_x);
Result computer_diff(shell::AppHandle& app);
// The one command here that takes no application handle: what it acts on has to come from state
// kept between calls.
Result computer_cancel_active();

}  // namespace ulmio::computer
