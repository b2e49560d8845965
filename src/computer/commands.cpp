/*
 * Runs the computer commands: each checks its arguments, finds a process or a point, and passes a
 * word list to `run`. computer_snapshot fills the shared cache that click, fill, scroll and diff
 * read, so one of those that needs a reference or a baseline fails until a snapshot has been
 * taken. Opening an app and taking a snapshot also set the current pid. Errors come back as text,
 * and argument checks come before `run`, so a refused call starts nothing.
 */
#include "computer/commands.h"

#include "computer/actions.h"
#include "computer/diff.h"
#include "computer/runner.h"
#include "computer/snapshot.h"
#include "computer/state.h"

namespace ulmio::computer {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The local keeps hold of the snapshot while its raw pointer is in use. The returned point holds
// plain values and does not depend on it afterwards.
std::expected<TargetPoint, std::string> resolve_target(std::string_view target) {
  const auto snapshot = cached_snapshot();
  return resolve_target_in(snapshot.get(), target);
}

}  // namespace

Result computer_open_app(shell::AppHandle& app, const std::string& identifier) {
  if (auto ok = check_identifier(identifier); !ok) return fail(ok.error());
  auto report = run(app, {"open", identifier}, kOpenTimeoutSecs);
  if (!report) return report;
  if (report->is_object()) {
    // A report with no usable pid is still returned as a success and leaves the current pid alone.
    // A value of 4294967338 is 2^32 + 42 and so sets pid 42.
    auto pid = report->find("pid");
    // Any integer that fits 64 bits counts; its low 32 bits are the pid.
    if (pid != report->end() && pid->is_number_integer() &&
        (pid->is_number_unsigned() ? pid->get<std::uint64_t>() <= INT64_MAX : true))
      set_current_pid(
          static_cast<std::int32_t>(static_cast<std::uint32_t>(pid->get<std::int64_t>())));
  }
  return report;
}

// Page 2 and up come from the cache without running anything, and `pid_arg` is then ignored. An
// absent page, 0 or 1 takes a new snapshot, so later pages belong to the latest one taken.
Result computer_snapshot(shell::AppHandle& app, std::optional<std::int32_t> pid_arg,
                         std::optional<std::uint32_t> page_arg) {
  const std::uint32_t page = page_arg && *page_arg >= 2 ? *page_arg : 1;
  if (page >= 2) {
    const auto snapshot = cached_snapshot();
    if (!snapshot)
      return fail(
          "no paginated snapshot cached \xE2\x80\x94 take a fresh "
          "snapshot (page 1) first");
    // Pages count from 1, so a page equal to the size is the last valid one.
    if (page > snapshot->pages.size())
      return fail("page " + std::to_string(page) + " out of range \xE2\x80\x94 snapshot has " +
                  std::to_string(snapshot->pages.size()) + " pages");
    return snapshot_page_value(*snapshot, page);
  }

  const auto pid = resolve_pid(pid_arg);
  if (!pid) return fail(pid.error());
  auto report = run(app, {"traverse", std::to_string(*pid)}, kTraverseTimeoutSecs);
  if (!report) return report;
  auto traversal = read_traverse_out(*report);
  if (!traversal) return fail("bad traverse output: " + traversal.error());
  // A report can be well formed and still say that the traversal failed. Like the returns above,
  // this one leaves the cache and the current pid as they were, so earlier references keep
  // working.
  if (!traversal->success) return fail(traversal->error.value_or("traversal failed"));

  auto fresh = make_snapshot(std::move(*traversal), *pid);
  // Must be read before replace_snapshot below, or the fresh snapshot would be compared with
  // itself. The pid has to match as well, since a fingerprint alone does not say which process it
  // came from.
  const auto previous = cached_snapshot();
  const bool unchanged =
      previous && previous->pid == *pid && previous->fingerprint == fresh.fingerprint;
  set_current_pid(*pid);
  // The page is built while `fresh` still owns its data, because replace_snapshot moves from it.
  // The cache is replaced even when nothing changed.
  auto value = snapshot_page_value(fresh, 1);
  if (unchanged) mark_unchanged(value);
  replace_snapshot(std::move(fresh));
  return value;
}

Result computer_click(shell::AppHandle& app, const std::string& target,
                      const std::optional<std::string>& button, std::optional<bool> ax) {
  if (auto ok = check_len("target", target, kMaxTargetBytes); !ok) return fail(ok.error());
  const std::string chosen = button.value_or("left");
  // The button is checked even when `ax` is set and click_line will drop it, so a bad name fails
  // either way.
  if (auto ok = check_button(chosen); !ok) return fail(ok.error());
  auto point = resolve_target(target);
  if (!point) return fail(point.error());
  return run(app, click_line(*point, chosen, ax.value_or(false)), kActionTimeoutSecs);
}

Result computer_fill(shell::AppHandle& app, const std::string& target, const std::string& text) {
  if (auto ok = check_len("target", target, kMaxTargetBytes); !ok) return fail(ok.error());
  if (auto ok = check_len("text", text, kMaxTextBytes); !ok) return fail(ok.error());
  auto point = resolve_target(target);
  if (!point) return fail(point.error());
  return run(app, setvalue_line(*point, text), kActionTimeoutSecs);
}

// Takes no element reference: the text goes to the process that resolve_pid gives, and no cached
// snapshot is needed.
Result computer_type(shell::AppHandle& app, const std::string& text) {
  if (text.empty()) return fail("text is required");
  if (auto ok = check_len("text", text, kMaxTextBytes); !ok) return fail(ok.error());
  const auto pid = resolve_pid(std::nullopt);
  if (!pid) return fail(pid.error());
  return run(app, {"type", std::to_string(*pid), text}, kActionTimeoutSecs);
}

Result computer_press(shell::AppHandle& app, const std::string& key,
                      const std::optional<std::vector<std::string>>& modifiers) {
  if (auto ok = check_len("key", key, kMaxKeyBytes); !ok) return fail(ok.error());
  if (key.empty()) return fail("key is required");
  // Absent modifiers become an empty list, which passes the check and adds no flags to the line.
  const auto mods = modifiers.value_or(std::vector<std::string>{});
  if (auto ok = check_modifiers(mods); !ok) return fail(ok.error());
  const auto pid = resolve_pid(std::nullopt);
  if (!pid) return fail(pid.error());
  return run(app, press_line(*pid, key, mods), kActionTimeoutSecs);
}

Result computer_scroll(shell::AppHandle& app, const std::optional<std::string>& target,
                       std::int32_t delta_y, std::optional<std::int32_t> delta_x) {
  if (target)
    if (auto ok = check_len("target", *target, kMaxTargetBytes); !ok) return fail(ok.error());
  // An absent horizontal delta counts as 0, so a call with `delta_y` 0 and no `delta_x` is refused
  // as no movement.
  const std::int32_t dx = delta_x.value_or(0);
  if (auto ok = check_scroll_deltas(delta_y, dx); !ok) return fail(ok.error());
  // Starts out holding a default point, not an error, so both branches below must assign it before
  // the check.
  std::expected<TargetPoint, std::string> point;
  if (target) {
    point = resolve_target(*target);
  } else {
    const auto snapshot = cached_snapshot();
    point = scroll_centre(snapshot.get());
  }
  if (!point) return fail(point.error());
  return run(app, scroll_line(*point, delta_y, dx), kActionTimeoutSecs);
}

// Traverses the process of the cached snapshot, not the current pid, which may differ by now. The
// result is not cached, so repeated diffs compare against the same baseline until a new snapshot
// is taken.
Result computer_diff(shell::AppHandle& app) {
  const auto before = cached_snapshot();
  if (!before) return fail("no snapshot to diff against \xE2\x80\x94 take a snapshot first");
  auto report = run(app, {"traverse", std::to_string(before->pid)}, kTraverseTimeoutSecs);
  if (!report) return report;
  auto traversal = read_traverse_out(*report);
  if (!traversal) return fail("bad traverse output: " + traversal.error());
  // Removed lines name the references of the snapshot cached now, which a fresh
  // snapshot may have replaced while vantor ran.
  const auto now = cached_snapshot();
  // `now` may be null even though `before` was not, hence the null pointer. Both locals hold their
  // snapshots until the value is built.
  return diff_value(before->elements, traversal->elements, now ? &now->elements : nullptr);
}

Result computer_cancel_active() { return cancel_active(); }

}  // namespace ulmio::computer
