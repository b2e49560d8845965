#pragma once
// Paging of large snapshots: a report over the result budget is split into pages of its text,
// kept in one cache, and later pages are answered from it without running brixel.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/json.h"

namespace ulmio::browser {

inline constexpr std::size_t kSnapshotPageBytes = 10500;

// The last large snapshot: its text in pages (never empty) and the rest of the report,
// without "data"."snapshot" and "data"."refs".
struct SnapshotCache {
  std::vector<std::string> pages;
  shell::Json base;
};

// Page `n` (from 1; the caller keeps it within the pages) with "page", "total_pages" and,
// but for the last page, a "note" asking for the next one; capped to the result budget.
shell::Json snapshot_page_value(const SnapshotCache& cache, std::size_t n);

// What a fresh snapshot (its report without "lifecycle" members) answers and does to the
// cache.
struct FreshSnapshot {
  enum class CacheEffect { clear, replace, keep };
  shell::Json answer;
  CacheEffect effect = CacheEffect::keep;
  std::optional<SnapshotCache> cache;  // the new cache when effect is replace
};
FreshSnapshot page_fresh_snapshot(shell::Json report);

// A later page from the cache (empty optional: nothing cached).
std::expected<shell::Json, std::string> cached_page(const std::optional<SnapshotCache>& cache,
                                                    std::uint32_t n);

}  // namespace ulmio::browser
