#pragma once
// The brixel argument lists of the browser commands (what follows the verb), each built only
// after the command's checks pass. Pure functions; the first failing check is the error.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/types.h"

namespace ulmio::browser {

using Args = std::vector<std::string>;
using ArgsResult = std::expected<Args, std::string>;

// Snapshot: the flags for brixel and the page asked for (1 when "page" is absent, 0 or 1).
struct SnapshotRequest {
  Args args;
  std::uint32_t page = 1;
};
std::expected<SnapshotRequest, std::string> snapshot_request(
    const std::optional<SnapshotOpts>& opts);

// Navigation, tabs and page state.
ArgsResult open_args(const std::string& url);
ArgsResult tab_args(const std::string& action, const std::optional<std::string>& target);
ArgsResult diff_snapshot_args(const std::optional<std::string>& selector);
Args screenshot_args(std::optional<bool> full);

// Element commands.
ArgsResult target_args(const std::string& target);    // click, hover, check, ...
ArgsResult get_text_args(const std::string& target);  // target passed untouched
ArgsResult get_value_args(const std::string& target);
ArgsResult target_text_args(const std::string& target, std::string_view text_name,
                            const std::string& text);  // fill, type ("text"); select ("value")
// Upload: the target and the file count; each file is checked by the command itself.
ArgsResult upload_start_args(const std::string& target, std::size_t file_count);

// Page-level commands.
ArgsResult press_args(const std::string& key);
ArgsResult keyboard_insert_args(const std::string& text);
ArgsResult frame_args(const std::string& selector);
ArgsResult wait_args(std::optional<std::uint32_t> milliseconds,
                     const std::optional<std::string>& selector);
ArgsResult scroll_args(const std::string& direction, std::optional<std::uint32_t> pixels);
ArgsResult dialog_args(const std::string& action, const std::optional<std::string>& text);
ArgsResult find_args(const std::string& locator, const std::string& value,
                     const std::string& action, const std::optional<std::string>& text);

// Batch.
inline constexpr std::size_t kMaxBatchSteps = 50;
Args batch_args(bool bail);  // "--json" and "--bail" when bailing
// One compact JSON array of the steps' argument lists, non-ASCII written as UTF-8.
std::string batch_stdin(const std::vector<Args>& lists);
// 8 s per step, kept between 60 and 170, plus 30.
int batch_timeout_secs(std::size_t steps);

}  // namespace ulmio::browser
