#pragma once
// Checks that the browser commands make on their arguments before brixel starts, and the
// small text helpers they share. Pure functions.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "sidecar/checks.h"
#include "sidecar/output.h"

namespace ulmio::browser {

using sidecar::Check;
using sidecar::check_len;

// At most 2,000 bytes and beginning with "http://" or "https://" (exact bytes, no trimming).
Check validate_url(std::string_view url);
// At most 500 bytes and not empty (white space alone passes).
Check validate_target(std::string_view target);
// Trims Unicode white space and turns "eN" or any text holding "[ref=eN]" into "@eN";
// anything else is a selector and stays as it is (trimmed).
std::string normalize_target(std::string_view target);

// Same page: equal after dropping the fragment, trailing slashes and letter case.
bool urls_equivalent(std::string_view a, std::string_view b);

// Shared with the computer client.
using sidecar::trim_unicode_space;
using sidecar::unicode_lower;

}  // namespace ulmio::browser
