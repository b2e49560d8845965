/*
 * Holds the values that browser commands share across threads, each in its own guarded static
 * reached through an accessor. Callers get copies or replace a value whole, except for the install
 * flag and the child slot, which are handed out by reference. No function here takes two of these
 * locks at once, so no lock order has to be kept.
 */
#include "browser/state.h"

#include <utility>

namespace ulmio::browser {
namespace {

using sidecar::Guarded;

// A function-local static is built on first use, and the language makes that safe with several
// threads, so these accessors do not depend on the order in which source files are initialised.
Guarded<std::optional<BrowserConfig>>& config_state() {
  static Guarded<std::optional<BrowserConfig>> s;
  return s;
}
Guarded<std::optional<SnapshotCache>>& snapshot_state() {
  static Guarded<std::optional<SnapshotCache>> s;
  return s;
}
Guarded<std::optional<std::string>>& url_state() {
  static Guarded<std::optional<std::string>> s;
  return s;
}

struct TestHooks {
  std::optional<std::chrono::milliseconds> deadline;
  std::optional<int> deadline_only_for;  // nominal seconds the override applies to
};
Guarded<TestHooks>& hooks() {
  static Guarded<TestHooks> s;
  return s;
}

}  // namespace

std::optional<BrowserConfig> current_config() { return config_state().get(); }

void configure_once(BrowserConfig config) {
  // Test and assignment happen under one lock, so of two concurrent callers exactly one sets the
  // value.
  config_state().with([&](std::optional<BrowserConfig>& value) {
    if (!value) value = std::move(config);
  });
}

sidecar::ActiveChild& active_child() {
  static sidecar::ActiveChild s;
  return s;
}

void clear_active_pid(std::int32_t pid) { active_child().clear(pid); }

bool cancel_active_child() { return sidecar::cancel_newest(active_child()); }

// Handed out by reference because the installer must keep the lock from its test of the flag until
// the install ends.
Guarded<bool>& install_state() {
  static Guarded<bool> s;
  return s;
}

void record_url(std::string url) { url_state().exchange(std::move(url)); }

void clear_url() { url_state().exchange(std::nullopt); }

std::optional<std::string> last_url() { return url_state().get(); }

// The old cache is freed by the caller of exchange, outside the lock.
void clear_snapshot_cache() { auto old = snapshot_state().exchange(std::nullopt); }

void replace_snapshot_cache(SnapshotCache cache) {
  auto old = snapshot_state().exchange(std::move(cache));
}

std::expected<shell::Json, std::string> serve_cached_page(std::uint32_t n) {
  // The page is built while the lock is held, so a concurrent replace or clear cannot free the
  // cache during the read.
  return snapshot_state().with(
      [n](const std::optional<SnapshotCache>& cache) { return cached_page(cache, n); });
}

std::optional<std::chrono::milliseconds> test_deadline(int secs) {
  const TestHooks h = hooks().get();
  // With a deadline of 50 ms set only for 600, an install call gets 50 ms and a 45-second command
  // gets nothing here, so it keeps its normal deadline. Without that restriction both get 50 ms.
  if (h.deadline && (!h.deadline_only_for || *h.deadline_only_for == secs)) return h.deadline;
  return std::nullopt;
}

namespace testing {

void set_deadline(std::optional<std::chrono::milliseconds> deadline, std::optional<int> only_for) {
  hooks().exchange(TestHooks{deadline, only_for});
}

// Test deadlines are left in place; set_deadline with an empty deadline removes them.
void reset_state() {
  config_state().exchange(std::nullopt);
  (void)active_child().take();
  install_state().exchange(false);
  clear_snapshot_cache();
  clear_url();
}

std::optional<std::int32_t> active_pid() { return active_child().peek(); }

bool install_done() { return install_state().get(); }

bool snapshot_cached() {
  return snapshot_state().with([](const std::optional<SnapshotCache>& c) { return c.has_value(); });
}

}  // namespace testing
}  // namespace ulmio::browser
