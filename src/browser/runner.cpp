/*
 * Runs brixel as a child process for each command and turns what it prints into a capped JSON
 * answer. exec and exec_batch go through exec_inner, which builds the command line from the stored
 * configuration, calls run, and on a missing browser installs it and runs the same line once more.
 * init must have stored the profile folder before that, since base_args fails without it. The
 * child slot, the install flag and the configuration are shared by concurrent commands and live in
 * browser/state.h.
 */
#include "browser/runner.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "browser/argv.h"
#include "browser/capping.h"
#include "browser/state.h"
#include "desktop/process.h"
#include "sidecar/child.h"

namespace ulmio::browser {
namespace {

std::string path_text(const std::filesystem::path& p) { return decode_utf8_lossy(p.native()); }

std::chrono::steady_clock::time_point deadline_after(int secs) {
  using namespace std::chrono;
  // A test override is asked first, so it also applies to negative seconds, which otherwise mean
  // no deadline at all.
  if (auto hook = test_deadline(secs)) return steady_clock::now() + *hook;
  if (secs < 0) return steady_clock::time_point::max();
  return sidecar::deadline_after(static_cast<std::uint64_t>(secs));
}

// Session options come first, then the verb, then its arguments, each as its own element: verb
// click with argument #go ends in "--max-output", "50000", "click", "#go".
std::expected<std::vector<std::string>, std::string> command_line(
    std::string_view verb, const std::vector<std::string>& args) {
  auto base = base_args();
  if (!base) return base;
  base->emplace_back(verb);
  base->insert(base->end(), args.begin(), args.end());
  return base;
}

}  // namespace

std::expected<void, std::string> init(shell::AppHandle& app) {
  std::filesystem::path data_dir;
  try {
    data_dir = app.app_data_dir();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (data_dir.empty()) return std::unexpected(std::string("unknown application data directory"));
  const auto profile_dir = data_dir / "browser-profile";
  // Passing ec makes the folder calls below report failure through it rather than throw. It is
  // never read, so start-up goes on whatever they do. Permissions are set only when the folder was
  // newly created; an existing profile keeps the ones it has.
  std::error_code ec;
  // The profile holds cookies and site data: keep it private to the user. A failure to
  // create it is left for brixel to report.
  if (std::filesystem::create_directories(profile_dir, ec))
    std::filesystem::permissions(profile_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  // The browser has let go of the last run's upload copies by now.
  std::filesystem::remove_all(data_dir / kUploadStagingFolder, ec);
  // Stored after the folder work, so a command that finds a configuration can rely on that work
  // having been attempted. A second init repeats the folder work but does not change the stored
  // profile.
  configure_once(BrowserConfig{profile_dir});
  return {};
}

std::expected<std::vector<std::string>, std::string> base_args() {
  auto config = current_config();
  if (!config) return std::unexpected(std::string("BrowserConfig not initialized"));
  return std::vector<std::string>{"--json",       "--headed",  "--session",
                                  "ulmio-main",   "--profile", path_text(config->profile_dir),
                                  "--max-output", "50000"};
}

// An error here means that the program was not found or the child did not finish. A child that
// exits with a non-zero status is still a value, and the caller must look at its code.
std::expected<RunOutput, std::string> run(shell::AppHandle& app,
                                          const std::vector<std::string>& args,
                                          std::optional<std::string> input, int secs) {
  auto program = shell::helper_program(app, "brixel");
  if (!program) return std::unexpected("Sidecar not found: " + program.error());

  // Standard input is closed at once when there is nothing to write.
  auto output = sidecar::run_child(active_child(), {*program,
                                                    args,
                                                    {{"BRIXEL_DEFAULT_TIMEOUT", "8000"}},
                                                    std::move(input),
                                                    deadline_after(secs)});
  if (output) return std::move(*output);
  if (output.error().kind == sidecar::RunFailure::spawn_failed)
    return std::unexpected("Failed to spawn brixel: " + output.error().description);
  // Each failure kind other than spawn_failed gets this text, which names the requested seconds
  // and not the time that really passed.
  return std::unexpected("brixel command timed out after " + std::to_string(secs) + "s");
}

std::expected<void, std::string> ensure_chrome_installed(shell::AppHandle& app) {
  // The lock is held for the whole install: concurrent commands that need it wait for it.
  return install_state().with([&](bool& done) -> std::expected<void, std::string> {
    // Success here means only that an install has already run. If the browser is still missing,
    // the caller's second run shows it.
    if (done) return {};
    // Calls run directly: exec_inner could come back into this function while the install lock is
    // held.
    auto out = run(app, {"--json", "install"}, std::nullopt, kInstallTimeoutSecs);
    if (!out) return std::unexpected(out.error());
    // Set before the exit status is checked, so an install that ran and failed is not tried again
    // in this process. One that could not start or timed out has returned above and leaves the
    // flag false for the next caller.
    done = true;
    if (out->code == 0) return {};
    return std::unexpected(install_failure(*out));
  });
}

std::expected<shell::Json, std::string> exec_inner(shell::AppHandle& app, std::string_view verb,
                                                   const std::vector<std::string>& args,
                                                   const std::optional<std::string>& input,
                                                   int secs) {
  auto line = command_line(verb, args);
  if (!line) return std::unexpected(line.error());
  // run takes its input by value, so this call gets a copy and the second run below can send the
  // same text again.
  auto out = run(app, *line, input, secs);
  if (!out) return std::unexpected(out.error());
  // The status check matters, because a successful run may print page text that happens to contain
  // "chrome not found".
  if (out->code != 0 && missing_chrome(out->stdout_text, out->stderr_text)) {
    std::fputs("[browser] Chrome not found \xE2\x80\x94 running `brixel install`...\n", stderr);
    if (auto installed = ensure_chrome_installed(app); !installed)
      return std::unexpected(installed.error());
    // There is no loop: if this run also reports a missing browser, outcome_of turns that into the
    // error.
    out = run(app, *line, input, secs);
    if (!out) return std::unexpected(out.error());
  }
  return outcome_of(verb, *out);
}

std::expected<shell::Json, std::string> exec(shell::AppHandle& app, std::string_view verb,
                                             const std::vector<std::string>& args) {
  auto value = exec_inner(app, verb, args, std::nullopt, kCommandTimeoutSecs);
  if (!value) return value;
  // Stripping comes before capping so that members which are dropped anyway take up none of the
  // result budget.
  strip_lifecycle(*value);
  return cap_payload(std::move(*value), kResultBudget);
}

std::expected<shell::Json, std::string> exec_batch(
    shell::AppHandle& app, const std::vector<std::vector<std::string>>& lists, bool bail) {
  // The bail choice travels in the arguments, the steps on standard input, and the deadline is
  // worked out from the number of steps.
  auto value = exec_inner(app, "batch", batch_args(bail), batch_stdin(lists),
                          batch_timeout_secs(lists.size()));
  if (!value) return value;
  strip_lifecycle(*value);
  return cap_payload(std::move(*value), kResultBudget);
}

// Session and profile must match those in base_args, since they tie the close request to the
// browser that the commands used.
void shutdown_blocking(shell::AppHandle& app) {
  auto config = current_config();
  if (!config) return;
  auto program = shell::helper_program(app, "brixel");
  if (!program) return;
  // Started and left alone: the exit is never held back for it. Without the environment
  // variable brixel uses its own close timing.
  (void)desktop::spawn_detached({program->string(), "--session", "ulmio-main", "--profile",
                                 path_text(config->profile_dir), "close"});
}

}  // namespace ulmio::browser
