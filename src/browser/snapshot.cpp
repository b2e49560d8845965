/*
 * Decides whether a snapshot report is answered whole or in pages, and builds each page's answer.
 * page_fresh_snapshot touches no shared state: it returns the answer with an instruction for the
 * cache, which its caller has to carry out before cached_page can serve later pages.
 */
#include "browser/snapshot.h"

#include "browser/capping.h"
#include "payload/shaping.h"

namespace ulmio::browser {

shell::Json snapshot_page_value(const SnapshotCache& cache, std::size_t n) {
  shell::Json value = cache.base;
  if (!value.is_object()) return cap_payload(std::move(value), kResultBudget);
  const std::size_t total = cache.pages.size();
  // pages counts from 0 and n from 1. With 3 pages, n=2 takes pages[1] and its note asks for
  // page=3, while n=3 gets no note.
  if (auto data = value.find("data"); data != value.end() && data->is_object())
    (*data)["snapshot"] = cache.pages[n - 1];
  value["page"] = n;
  value["total_pages"] = total;
  if (n < total) {
    value["note"] = "large snapshot split into " + std::to_string(total) +
                    " pages; request page=" + std::to_string(n + 1) +
                    " for the next section \xE2\x80\x94 refs from every page stay valid until the "
                    "next snapshot";
  }
  return cap_payload(std::move(value), kResultBudget);
}

FreshSnapshot page_fresh_snapshot(shell::Json report) {
  using Effect = FreshSnapshot::CacheEffect;
  // A report that fits needs no pages, and clearing stops pages of an older snapshot from being
  // served after it.
  if (payload::json_fits(report, kResultBudget))
    return {std::move(report), Effect::clear, std::nullopt};

  std::optional<std::string> text;
  if (report.is_object()) {
    if (auto data = report.find("data"); data != report.end() && data->is_object()) {
      // Removed before the text is looked for, so an oversized report loses its refs even when it
      // has no snapshot string to split.
      data->erase("refs");
      if (auto snap = data->find("snapshot"); snap != data->end()) {
        // Moved out before the member is erased, so the cache base does not carry the full text
        // beside the pages.
        if (snap->is_string()) text = std::move(snap->get_ref<std::string&>());
        data->erase(snap);
      }
    }
  }
  // With nothing to split the report is only capped, and pages cached earlier stay available.
  if (!text) return {cap_payload(std::move(report), kResultBudget), Effect::keep, std::nullopt};

  SnapshotCache cache{payload::split_pages(*text, kSnapshotPageBytes), std::move(report)};
  text.reset();
  // Page 1 is built from a copy of the base, by the same function as later pages, which leaves the
  // cache whole for them.
  shell::Json answer = snapshot_page_value(cache, 1);
  return {std::move(answer), Effect::replace, std::move(cache)};
}

std::expected<shell::Json, std::string> cached_page(const std::optional<SnapshotCache>& cache,
                                                    std::uint32_t n) {
  if (!cache) {
    return std::unexpected(std::string(
        "no paginated snapshot cached \xE2\x80\x94 take a fresh snapshot (page 1) first"));
  }
  if (cache->pages.size() < n) {
    return std::unexpected("page " + std::to_string(n) +
                           " out of range \xE2\x80\x94 snapshot has " +
                           std::to_string(cache->pages.size()) + " pages");
  }
  return snapshot_page_value(*cache, n);
}

}  // namespace ulmio::browser
