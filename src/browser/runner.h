#pragma once
// The runner beneath every browser command: the session options, one brixel child per call
// under a deadline, the one-time browser install, and the process-wide browser state.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/report.h"
#include "browser/snapshot.h"
#include "shell/app.h"
#include "shell/json.h"

namespace ulmio::browser {

struct BrowserConfig {
  std::filesystem::path profile_dir;
};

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

// The most recently started child: cleared only while it still holds `pid`.
void clear_active_pid(std::int32_t pid);
// Takes the most recently started child and kills it; true when there was one.
bool cancel_active_child();

// Last URL opened successfully.
void record_url(std::string url);
void clear_url();
std::optional<std::string> last_url();

// Snapshot page cache.
void clear_snapshot_cache();
void replace_snapshot_cache(SnapshotCache cache);
std::expected<shell::Json, std::string> serve_cached_page(std::uint32_t n);

// Hooks for tests of the runner: they replace what the application would provide.
namespace testing {
// Every deadline (or only those of `only_for` nominal seconds) becomes `deadline`; the error
// texts still name the nominal seconds.
void set_deadline(std::optional<std::chrono::milliseconds> deadline,
                  std::optional<int> only_for = std::nullopt);
// Forget all process-wide state (configuration included).
void reset_state();
std::optional<std::int32_t> active_pid();
bool install_done();
bool snapshot_cached();
}  // namespace testing

}  // namespace ulmio::browser
