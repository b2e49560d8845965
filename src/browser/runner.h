#pragma once
// The runner beneath every browser command: the session options, one brixel child per call
// under a deadline, and the one-time browser install. The state it keeps between calls is in
// browser/state.h.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/report.h"
#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::browser {

// The folder of the application data directory that holds the copies of uploaded files (see
// browser_upload); emptied at every start.
inline constexpr std::string_view kUploadStagingFolder = "upload-staging";

inline constexpr int kCommandTimeoutSecs = 45;
inline constexpr int kInstallTimeoutSecs = 600;

// "--json", "--headed", "--session", "ulmio-main", "--profile", <dir>, "--max-output", "50000".
std::expected<std::vector<std::string>, std::string> base_args();

// One child with `args` (after the program), BRIXEL_DEFAULT_TIMEOUT=8000 added to the
// environment, `input` on its standard input, killed when `secs` pass.
std::expected<RunOutput, std::string> run(shell::AppHandle& app,
                                          const std::vector<std::string>& args,
                                          std::optional<std::string> input, int secs);
// The session options, `verb` and `args`; installs the browser once and runs again when the
// output says it is missing. The report, or the error text.
std::expected<shell::Json, std::string> exec_inner(shell::AppHandle& app, std::string_view verb,
                                                   const std::vector<std::string>& args,
                                                   const std::optional<std::string>& input,
                                                   int secs);
// exec_inner with 45 s and no input; the report without "lifecycle" members, capped.
std::expected<shell::Json, std::string> exec(shell::AppHandle& app, std::string_view verb,
                                             const std::vector<std::string>& args);
std::expected<void, std::string> ensure_chrome_installed(shell::AppHandle& app);
// The "batch" verb with the steps' argument lists on standard input, under the batch deadline.
std::expected<shell::Json, std::string> exec_batch(
    shell::AppHandle& app, const std::vector<std::vector<std::string>>& lists, bool bail);

}  // namespace ulmio::browser
