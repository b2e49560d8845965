#pragma once
// The browser client's process-wide state: the session configuration, the newest brixel child,
// the one-time browser install, the last URL opened and the snapshot page cache. Each piece sits
// behind its own lock, held only to read or replace the value, never while a child runs (the
// install flag excepted: concurrent commands that also need the install wait on it).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "browser/snapshot.h"
#include "shell/json.h"
#include "sidecar/child.h"
#include "sidecar/guarded.h"

namespace ulmio::browser {

struct BrowserConfig {
  std::filesystem::path profile_dir;
};

// Set once by the client's start-up; absent before it.
std::optional<BrowserConfig> current_config();
// Keeps the first configuration given; later ones are ignored.
void configure_once(BrowserConfig config);

// The slot naming the newest brixel child.
sidecar::ActiveChild& active_child();
// The most recently started child: cleared only while it still holds `pid`.
void clear_active_pid(std::int32_t pid);
// Takes the most recently started child and kills it; true when there was one.
bool cancel_active_child();

// True once the browser install has run; its lock is held for the whole install.
sidecar::Guarded<bool>& install_state();

// Last URL opened successfully.
void record_url(std::string url);
void clear_url();
std::optional<std::string> last_url();

// Snapshot page cache.
void clear_snapshot_cache();
void replace_snapshot_cache(SnapshotCache cache);
std::expected<shell::Json, std::string> serve_cached_page(std::uint32_t n);

// The deadline a test put in place of `secs` nominal seconds, if any.
std::optional<std::chrono::milliseconds> test_deadline(int secs);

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
