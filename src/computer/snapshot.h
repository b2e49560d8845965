#pragma once
// The UI snapshot: reading vantor's traversal report, the listing with one line
// per element, its fingerprint, its pages and the page value answered to the
// agent. Pure functions.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace ulmio::computer {

inline constexpr std::uint64_t kTraverseTimeoutSecs = 30;
inline constexpr std::size_t kPageBytes = 10'500;
inline constexpr std::size_t kResultBudget = 13'000;
inline constexpr std::size_t kStringCut = 6'500;
inline constexpr std::size_t kElementTextCut = 160;

struct Element {
  std::string role;
  std::optional<std::string> text;
  std::optional<double> x, y, width, height;
};

struct TraverseOut {
  bool success = false;
  std::optional<std::string> error;
  std::string app;
  bool truncated = false;
  std::vector<Element> elements;
};

struct SnapshotCache {
  std::string app;
  std::vector<Element> elements;
  std::vector<std::string> pages;  // never empty
  std::uint64_t fingerprint = 0;
  std::int32_t pid = 0;
  bool truncated = false;
};

// The report as an object (or an array of its fields in order); else the
// reader's description, such as "missing field `role`".
std::expected<TraverseOut, std::string> read_traverse_out(const shell::Json& report);

// The element's kind, with its text in double quotes when it has one.
std::string element_desc(const Element& element);

// "- <desc> [ref=c<i>]" per element, joined with "\n".
std::string build_listing(const std::vector<Element>& elements);

// SipHash-1-3, zero keys, over the listing followed by the byte 0xFF.
std::uint64_t listing_fingerprint(std::string_view listing);

SnapshotCache make_snapshot(TraverseOut report, std::int32_t pid);

// The answer for page `n` (1 ≤ n ≤ pages), without "unchanged".
shell::Json snapshot_page_value(const SnapshotCache& snapshot, std::size_t n);

// Marks a fresh snapshot's page value as identical to the previous one.
void mark_unchanged(shell::Json& value);

// Cuts every string of `value` when its compact text exceeds the result budget.
void keep_within_budget(shell::Json& value);

}  // namespace ulmio::computer
