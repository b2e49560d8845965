#pragma once
// Element references and the argument checks of the action commands, with the
// command lines they build for vantor. Pure functions.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/snapshot.h"
#include "sidecar/checks.h"

namespace ulmio::computer {

inline constexpr std::uint64_t kOpenTimeoutSecs = 60;
inline constexpr std::uint64_t kActionTimeoutSecs = 20;
inline constexpr std::size_t kMaxIdentifierBytes = 200;
inline constexpr std::size_t kMaxTargetBytes = 500;
inline constexpr std::size_t kMaxTextBytes = 5000;
inline constexpr std::size_t kMaxKeyBytes = 32;
inline constexpr std::size_t kMaxModifiers = 4;
inline constexpr std::int32_t kMaxScrollLines = 50;

using sidecar::Check;

struct TargetPoint {
  std::int32_t pid = 0;
  double x = 0;
  double y = 0;
};

// The element index that a reference names: "@c5", "c5", "5", "+5", or a text
// holding
// "[ref=c5]" (the last such marker counts).
std::optional<std::uint64_t> parse_ref(std::string_view text);

// The text in double quotes with backslash escapes for \, ", tab, CR, LF and
// NUL, and \u{hex} for combining and other non-printable characters.
std::string quoted_debug(std::string_view text);

// The shortest decimal text that reads back as the same value, never in
// exponent notation.
std::string coord_text(double value);

// Shared with the browser client.
using sidecar::check_len;

Check check_identifier(std::string_view identifier);
Check check_button(std::string_view button);
Check check_modifiers(const std::vector<std::string>& modifiers);
Check check_scroll_deltas(std::int32_t delta_y, std::int32_t delta_x);

// The point to act on for the reference in `target`, from `snapshot` (absent:
// none cached).
std::expected<TargetPoint, std::string> resolve_target_in(const SnapshotCache* snapshot,
                                                          std::string_view target);
// The centre of the box around every positioned element of `snapshot`.
std::expected<TargetPoint, std::string> scroll_centre(const SnapshotCache* snapshot);

std::vector<std::string> click_line(const TargetPoint& point, std::string_view button, bool ax);
std::vector<std::string> setvalue_line(const TargetPoint& point, std::string_view text);
std::vector<std::string> press_line(std::int32_t pid, std::string_view key,
                                    const std::vector<std::string>& modifiers);
std::vector<std::string> scroll_line(const TargetPoint& point, std::int32_t delta_y,
                                     std::int32_t delta_x);

}  // namespace ulmio::computer
