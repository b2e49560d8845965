/*
 * Carries out the browser commands: arguments go through the list builders, and only a valid list
 * reaches brixel through exec, exec_inner or exec_batch. Two pieces of state outlive a call, the
 * last opened url and the snapshot cache. Opening a page sets the first and empties the second,
 * while closing, cancelling and tab changes empty both. browser_open relies on the url to skip a
 * repeated open, and browser_snapshot on the cache to serve later pages, so a command that changes
 * the page here must keep them in step.
 */
#include "browser/commands.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/pinned_dir.h"
#include "base/unique_fd.h"

#include "browser/argv.h"
#include "browser/capping.h"
#include "browser/checks.h"
#include "browser/runner.h"
#include "browser/snapshot.h"
#include "browser/state.h"
#include "shell/arguments.h"
#include "shell/file_access_scope.h"

namespace ulmio::browser {
namespace {

using Json = shell::Json;

Result fail(std::string text) { return std::unexpected(std::move(text)); }

// Checks first; brixel runs only when they pass.
Result exec_checked(shell::AppHandle& app, std::string_view verb, const ArgsResult& args) {
  if (!args) return fail(args.error());
  return exec(app, verb, *args);
}

// A copy of the open file `from`, named `name`, in a new private folder below `staging`.
std::expected<std::string, int> stage_copy(const std::filesystem::path& staging, int from,
                                           const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(staging, ec);
  // Every failure in this function leaves as an errno number, which checked_upload_path turns into
  // words.
  if (ec) return std::unexpected(ec.value());
  ::chmod(staging.c_str(), 0700);
  // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
  // folder name afterwards. A folder per copy lets two uploads with the same file name exist side
  // by side.
  std::string folder = (staging / "XXXXXX").string();
  if (!::mkdtemp(folder.data())) return std::unexpected(errno);  // mkdtemp makes it 0700
  const std::string path = folder + "/" + name;
  // O_EXCL makes the call fail if the name already exists, even as a link, so the copy is written
  // only to a file created here. Mode 0600 limits it to the owner.
  base::UniqueFd to(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!to) return std::unexpected(errno);
  while (true) {
    // With a null offset the source's own position advances, so each turn continues where the last
    // one stopped. A call moves at most 1 MiB and may move less; 0 means the end of the file.
    const ssize_t n = ::sendfile(to.get(), from, nullptr, 1 << 20);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
  }
  // Some file systems report a failed write only on close, so its result is checked. Releasing the
  // descriptor first keeps UniqueFd from closing it a second time.
  if (::close(to.release()) != 0) return std::unexpected(errno);
  return path;
}

// One upload file, admitted only when it is a regular file that the file-access scope allows,
// and staged for brixel. brixel and its browser read an upload by its name, and later: handing
// them the granted name would let a folder on its path be swapped for a link in between and
// bring them a file from outside. So the file is opened through its grant, checked as opened,
// and what brixel gets is a copy of that open file in the application's private folder, under
// the file's own name.
std::expected<std::string, std::string> checked_upload_path(shell::AppHandle& app,
                                                            const shell::FileAccessScope* scope,
                                                            const std::string& path) {
  if (auto c = check_len("file path", path.size(), 2000); !c) return std::unexpected(c.error());
  if (auto err = shell::unusable_path(path)) {
    return std::unexpected("failed to resolve upload path: " +
                           std::generic_category().message(*err));
  }
  // A relative path would depend on the process's working directory, so it is refused and not
  // resolved.
  if (path.empty() || path.front() != '/')
    return std::unexpected("file path must be absolute: " + shell::arguments::escaped_text(path));
  std::error_code ec;
  // This resolves links and ".." and needs the file to exist. The scope is thus asked about the
  // real location, and the copy takes the name of a link's target, not of the link.
  const auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected("failed to resolve upload path: " + ec.message());
  const auto status = std::filesystem::status(canonical, ec);
  if (ec) return std::unexpected("failed to inspect upload path: " + ec.message());
  const std::string refused = "upload path is not an allowed regular file";
  // A wrong file type, an absent scope and a path outside the scope share one text, so the answer
  // does not tell which of them applied.
  if (!std::filesystem::is_regular_file(status) || !scope) return std::unexpected(refused);
  auto pinned = scope->pin(canonical);
  if (!pinned) return std::unexpected(refused);
  // O_NONBLOCK matters if a pipe has taken the file's place since the status check: a plain open
  // for reading would wait for a writer. The fstat below then refuses it, as it looks at the
  // opened object and not at a name.
  auto fd = pinned->open(O_RDONLY | O_NONBLOCK);
  if (!fd) {
    if (base::left_folder(fd.error())) return std::unexpected(refused);
    return std::unexpected("failed to inspect upload path: " +
                           std::generic_category().message(fd.error()));
  }
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(refused);
  auto staged = stage_copy(app.app_data_dir() / kUploadStagingFolder, fd->get(),
                           decode_utf8_lossy(canonical.filename().native()));
  if (!staged) {
    return std::unexpected("failed to stage upload file: " +
                           std::generic_category().message(staged.error()));
  }
  return *staged;
}

}  // namespace

// ---- navigation, tabs and page state ----

Result browser_open(shell::AppHandle& app, const std::string& url) {
  auto args = open_args(url);
  if (!args) return fail(args.error());
  // A last url ending in "/x" and a request for "/X/#top" count as the same page. brixel is then
  // not run, and the cached snapshot stays usable.
  if (auto last = last_url(); last && urls_equivalent(*last, url)) {
    return Json{{"success", true},
                {"skipped", true},
                {"reason", "already at this url; preserving page state"},
                {"url", url}};
  }
  auto result = exec(app, "open", *args);
  // A failed open leaves the recorded url and the cache as they were.
  if (result) {
    record_url(url);
    clear_snapshot_cache();
  }
  return result;
}

Result browser_tab(shell::AppHandle& app, const std::string& action,
                   const std::optional<std::string>& target) {
  auto args = tab_args(action, target);
  if (!args) return fail(args.error());
  auto result = exec(app, "tab", *args);
  // Arguments refused by tab_args have already returned, so they leave the state alone, as "list"
  // does.
  if (action != "list") {
    // The shown page may have changed whatever brixel answered.
    clear_url();
    clear_snapshot_cache();
  }
  return result;
}

Result browser_close(shell::AppHandle& app) {
  auto result = exec(app, "close", {});
  // Both are cleared even when closing failed; otherwise a later open of the same url could be
  // skipped although its page is gone.
  clear_url();
  clear_snapshot_cache();
  return result;
}

Result browser_diff_snapshot(shell::AppHandle& app, const std::optional<std::string>& selector) {
  return exec_checked(app, "diff", diff_snapshot_args(selector));
}

Result browser_screenshot(shell::AppHandle& app, std::optional<bool> full) {
  // screenshot_args cannot fail, so there is no error to test before running.
  return exec(app, "screenshot", screenshot_args(full));
}

Result browser_cancel_active(shell::AppHandle&) {
  const bool cancelled = cancel_active_child();
  clear_snapshot_cache();
  clear_url();
  // Success is reported whether or not a child was cancelled; the second member tells the two
  // apart.
  return Json{{"success", true}, {"cancelled", cancelled}};
}

// ---- snapshot ----

Result browser_snapshot(shell::AppHandle& app, const std::optional<SnapshotOpts>& opts) {
  auto request = snapshot_request(opts);
  if (!request) return fail(request.error());
  // Later pages come from the cache without running brixel, so the other options are checked but
  // have no effect on them. Page 1 fetches a new report.
  if (request->page >= 2) return serve_cached_page(request->page);

  auto report = exec_inner(app, "snapshot", request->args, std::nullopt, kCommandTimeoutSecs);
  if (!report) return report;
  // Stripping before paging keeps these members out of both the answer and the cached pages.
  strip_lifecycle(*report);
  auto fresh = page_fresh_snapshot(std::move(*report));
  // The cache member is dereferenced only for "replace", so page_fresh_snapshot has to fill it in
  // that case. "keep" leaves an older snapshot available for later pages.
  switch (fresh.effect) {
    case FreshSnapshot::CacheEffect::clear: clear_snapshot_cache(); break;
    case FreshSnapshot::CacheEffect::replace:
      replace_snapshot_cache(std::move(*fresh.cache));
      break;
    case FreshSnapshot::CacheEffect::keep: break;
  }
  return std::move(fresh.answer);
}

// ---- element commands ----

Result browser_click(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "click", target_args(target));
}
Result browser_dblclick(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "dblclick", target_args(target));
}
Result browser_check(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "check", target_args(target));
}
Result browser_uncheck(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "uncheck", target_args(target));
}
Result browser_hover(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "hover", target_args(target));
}
Result browser_scrollintoview(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "scrollintoview", target_args(target));
}
Result browser_get_text(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "get", get_text_args(target));
}
Result browser_get_value(shell::AppHandle& app, const std::string& target) {
  return exec_checked(app, "get", get_value_args(target));
}
Result browser_fill(shell::AppHandle& app, const std::string& target, const std::string& text) {
  return exec_checked(app, "fill", target_text_args(target, "text", text));
}
Result browser_type(shell::AppHandle& app, const std::string& target, const std::string& text) {
  return exec_checked(app, "type", target_text_args(target, "text", text));
}
Result browser_select(shell::AppHandle& app, const std::string& target, const std::string& value) {
  return exec_checked(app, "select", target_text_args(target, "value", value));
}

Result browser_upload(shell::AppHandle& app, const std::string& target,
                      const std::vector<std::string>& files) {
  auto args = upload_start_args(target, files.size());
  if (!args) return fail(args.error());
  // The handle is held for the whole loop because the files are checked through its raw pointer. A
  // null scope is allowed here and makes checked_upload_path refuse the file.
  const auto scope = app.state<shell::FileAccessScope>();
  // All files are staged before brixel starts, and the first refusal ends the command. Two files
  // give the target, then both copies' paths in the order given.
  for (const auto& file : files) {
    auto path = checked_upload_path(app, scope.get(), file);
    if (!path) return fail(path.error());
    args->push_back(std::move(*path));
  }
  return exec(app, "upload", *args);
}

// ---- page-level commands ----

Result browser_press(shell::AppHandle& app, const std::string& key) {
  return exec_checked(app, "press", press_args(key));
}
Result browser_keyboard_insert(shell::AppHandle& app, const std::string& text) {
  return exec_checked(app, "keyboard", keyboard_insert_args(text));
}
Result browser_frame(shell::AppHandle& app, const std::string& selector) {
  return exec_checked(app, "frame", frame_args(selector));
}
Result browser_wait(shell::AppHandle& app, std::optional<std::uint32_t> milliseconds,
                    const std::optional<std::string>& selector) {
  return exec_checked(app, "wait", wait_args(milliseconds, selector));
}
Result browser_scroll(shell::AppHandle& app, const std::string& direction,
                      std::optional<std::uint32_t> pixels) {
  return exec_checked(app, "scroll", scroll_args(direction, pixels));
}
Result browser_find(shell::AppHandle& app, const std::string& locator, const std::string& value,
                    const std::string& action, const std::optional<std::string>& text) {
  return exec_checked(app, "find", find_args(locator, value, action, text));
}
Result browser_dialog(shell::AppHandle& app, const std::string& action,
                      const std::optional<std::string>& text) {
  return exec_checked(app, "dialog", dialog_args(action, text));
}

// ---- batch ----

Result browser_batch(shell::AppHandle& app, const std::vector<BatchStep>& steps,
                     std::optional<bool> bail) {
  if (steps.empty()) return fail("batch requires at least one step");
  if (steps.size() > kMaxBatchSteps) return fail("batch limited to 50 steps");

  // The last "open" step with a string url decides: open A, click, open B leaves B as the page to
  // record.
  std::optional<std::string> opened;
  for (const auto& step : steps) {
    if (step.verb != "open") continue;
    if (auto url = step.fields.find("url"); url != step.fields.end() && url->is_string())
      opened = url->get<std::string>();
  }

  // Every step is converted before any is run, so an invalid tenth step means that the first nine
  // do not run either.
  std::vector<std::vector<std::string>> lists;
  lists.reserve(steps.size());
  for (const auto& step : steps) {
    auto argv = step.into_argv();
    if (!argv) return fail(argv.error());
    lists.push_back(std::move(*argv));
  }

  // Bailing is the default when the caller does not choose.
  auto result = exec_batch(app, lists, bail.value_or(true));
  // Url and cache change only after a successful batch that held an "open" step; otherwise this
  // function leaves both as they were.
  if (result && opened) {
    record_url(*opened);
    clear_snapshot_cache();
  }
  return result;
}

}  // namespace ulmio::browser
