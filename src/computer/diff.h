#pragma once
// The difference between the cached snapshot and a new traversal of its
// application. Pure.
#include <string>
#include <vector>

#include "computer/snapshot.h"
#include "shell/json.h"

namespace ulmio::computer {

inline constexpr std::size_t kMaxDiffLines = 80;

// "<role>|<text>|<x>|<y>", each "|" and backslash inside role and text after a backslash,
// coordinates rounded to whole numbers (-1 when absent or not finite).
std::string element_key(const Element& element);

// The answer: added elements ("+ <desc>", judged against `old_keys_from`), then
// removed ones
// ("- <desc> [ref=c<i>]", from `cached`, absent when the snapshot is gone), at
// most 80 lines.
shell::Json diff_value(const std::vector<Element>& old_keys_from, const std::vector<Element>& fresh,
                       const std::vector<Element>* cached);

}  // namespace ulmio::computer
