/*
 * Checks the arguments of an action, turns an element reference into a point on screen and lays
 * out the words of the command line. parse_ref yields an index that resolve_target_in looks up in
 * a snapshot, while scroll_centre finds a point when no reference is given; the *_line builders
 * then take that point. An index has meaning only for the snapshot it was read from. The builders
 * check nothing themselves, so the check_* functions have to run before them.
 */
#include "computer/actions.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdio>
#include <limits>

#include "base/utf8.h"
#include "sidecar/output.h"

namespace ulmio::computer {
namespace {

constexpr std::string_view kNoSnapshot =
    "no snapshot yet \xE2\x80\x94 call computer_snapshot first";

// The plain space is let through first because its category, space separator, is refused below.
// Other spaces of that category, such as the no-break space, are therefore shown as escapes.
bool is_printable(char32_t c) {
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

// A lone "+" is empty once the sign is gone and is refused, as is any character outside 0 to 9.
// Leading zeros are harmless: "007" reads as 7.
std::optional<std::uint64_t> read_index(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. After 1844674407370955161 a final 5
    // still fits exactly, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

// A text with a marker is judged by that marker alone: if it is unclosed or holds no number, the
// plain form is not tried. Otherwise leading @ signs are dropped and then leading c letters, in
// that order, so "@@c7" gives 7 but "c@7" fails.
std::optional<std::uint64_t> parse_ref(std::string_view text) {
  std::string_view t = sidecar::trim_unicode_space(text);
  constexpr std::string_view kMarker = "[ref=c";
  if (auto at = t.rfind(kMarker); at != std::string_view::npos) {
    auto close = t.find(']', at);
    if (close == std::string_view::npos) return std::nullopt;
    // For "[ref=c12]" the marker starts at 0 and is 6 long, and the bracket is at 8, so 8 - 0 - 6
    // = 2 characters remain: "12".
    auto digits = t.substr(at + kMarker.size(), close - at - kMarker.size());
    if (digits.empty()) return std::nullopt;
    return read_index(digits);
  }
  while (t.starts_with('@')) t.remove_prefix(1);
  while (t.starts_with('c')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  return read_index(t);
}

std::string quoted_debug(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const char32_t c = base::utf8::next(text, next);
    const std::size_t len = next - i;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) ||
            !is_printable(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// The buffer fits every finite double: the largest has 309 digits before the point, and the
// smallest needs a little over 320 characters. 812.5 gives "812.5" and 100.0 gives "100". to_chars
// writes no terminating NUL, so `end` marks where the text stops.
std::string coord_text(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc{}) return std::to_string(value);
  return std::string(buf, end);
}

// Letters and digits of any script pass, along with space, hyphen, underscore and dot; a slash or
// a control character does not. The length check comes first and also bounds the identifier that
// the error text repeats.
Check check_identifier(std::string_view identifier) {
  if (auto len = check_len("identifier", identifier, kMaxIdentifierBytes); !len) return len;
  std::size_t i = 0;
  while (i < identifier.size()) {
    std::size_t next = i;
    const char32_t c = base::utf8::next(identifier, next);
    const std::size_t len = next - i;
    const auto type = u_charType(static_cast<UChar32>(c));
    const bool ok = c == ' ' || c == '-' || c == '_' || c == '.' ||
                    u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
                    type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                    type == U_OTHER_NUMBER;
    if (!ok) return std::unexpected("Invalid application identifier: " + quoted_debug(identifier));
    i += len;
  }
  return {};
}

// The match is exact, so "Left" is refused, unlike modifier names, which are compared in lower
// case.
Check check_button(std::string_view button) {
  if (button == "left" || button == "right" || button == "double") return {};
  return std::unexpected(std::string("button must be left, right, or double"));
}

// Only the comparison is in lower case: "Cmd" passes here and press_line later hands it on as
// "Cmd". Repeated names count towards the limit.
Check check_modifiers(const std::vector<std::string>& modifiers) {
  if (modifiers.size() > kMaxModifiers) return std::unexpected(std::string("too many modifiers"));
  for (const auto& m : modifiers) {
    const auto name = sidecar::unicode_lower(m);
    bool known = false;
    for (std::string_view k : {"cmd", "command", "shift", "ctrl", "control", "opt", "option", "alt",
                               "fn", "function", "caps", "capslock"})
      known = known || name == k;
    if (!known) return std::unexpected("unknown modifier: " + m);
  }
  return {};
}

Check check_scroll_deltas(std::int32_t delta_y, std::int32_t delta_x) {
  const std::string too_large =
      "scroll delta too large (max " + std::to_string(kMaxScrollLines) + " lines)";
  // Compares with both bounds instead of taking the absolute value, which would overflow for the
  // smallest 32-bit integer.
  auto within = [](std::int32_t d) { return d >= -kMaxScrollLines && d <= kMaxScrollLines; };
  if (!within(delta_y) || !within(delta_x)) return std::unexpected(too_large);
  if (delta_y == 0 && delta_x == 0)
    return std::unexpected(std::string("delta_y or delta_x must be non-zero"));
  return {};
}

// The reference is parsed before the snapshot is looked at, so a malformed one is reported as such
// even when nothing is cached.
std::expected<TargetPoint, std::string> resolve_target_in(const SnapshotCache* snapshot,
                                                          std::string_view target) {
  const auto index = parse_ref(target);
  if (!index)
    return std::unexpected("invalid ref: " + quoted_debug(target) +
                           " \xE2\x80\x94 expected @cN from the snapshot");
  if (!snapshot) return std::unexpected(std::string(kNoSnapshot));
  // Indexes start at 0: with 3 elements, c2 is the last and c3 is refused.
  if (*index >= snapshot->elements.size())
    return std::unexpected(
        "ref c" + std::to_string(*index) + " not found \xE2\x80\x94 snapshot has " +
        std::to_string(snapshot->elements.size()) + " elements; take a fresh snapshot");
  const Element& e = snapshot->elements[*index];
  // Both coordinates are required but the size is not. An element at x 100 with width 40 gives
  // 120; without a width the point stays at 100.
  if (!e.x || !e.y)
    return std::unexpected("element c" + std::to_string(*index) + " has no on-screen position");
  return TargetPoint{snapshot->pid, *e.x + e.width.value_or(0) * 0.5,
                     *e.y + e.height.value_or(0) * 0.5};
}

std::expected<TargetPoint, std::string> scroll_centre(const SnapshotCache* snapshot) {
  if (!snapshot) return std::unexpected(std::string(kNoSnapshot));
  // The box starts inside out, so the first positioned element sets all four sides. If none is
  // found, left stays above right and the test after the loop reports it.
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  for (const auto& e : snapshot->elements) {
    if (!e.x || !e.y) continue;
    left = std::min(left, *e.x);
    top = std::min(top, *e.y);
    right = std::max(right, *e.x + e.width.value_or(0));
    bottom = std::max(bottom, *e.y + e.height.value_or(0));
  }
  if (snapshot->elements.empty() || !(left <= right))
    return std::unexpected(
        std::string("no positioned elements to scroll at \xE2\x80\x94 pass a ref"));
  // This is the middle of the box, not an average of the elements: spans 10 to 30 and 100 to 150
  // give (10 + 150) / 2 = 80.
  return TargetPoint{snapshot->pid, (left + right) * 0.5, (top + bottom) * 0.5};
}

// With `ax` set the button is left out of the line, so a "right" or "double" has no effect.
std::vector<std::string> click_line(const TargetPoint& p, std::string_view button, bool ax) {
  if (ax) return {"axpress", std::to_string(p.pid), coord_text(p.x), coord_text(p.y)};
  return {"click",    std::to_string(p.pid), coord_text(p.x), coord_text(p.y),
          "--button", std::string(button)};
}

std::vector<std::string> setvalue_line(const TargetPoint& p, std::string_view text) {
  return {"setvalue", std::to_string(p.pid), coord_text(p.x), coord_text(p.y), std::string(text)};
}

// Each modifier gets its own flag: pid 42, key "a" with cmd and shift gives press 42 a --mod cmd
// --mod shift.
std::vector<std::string> press_line(std::int32_t pid, std::string_view key,
                                    const std::vector<std::string>& modifiers) {
  std::vector<std::string> line{"press", std::to_string(pid), std::string(key)};
  for (const auto& m : modifiers) {
    line.emplace_back("--mod");
    line.push_back(m);
  }
  return line;
}

// The vertical delta goes before the horizontal one; both are plain integers, so swapping them
// would still compile.
std::vector<std::string> scroll_line(const TargetPoint& p, std::int32_t delta_y,
                                     std::int32_t delta_x) {
  return {"scroll",        std::to_string(p.pid),   coord_text(p.x),
          coord_text(p.y), std::to_string(delta_y), std::to_string(delta_x)};
}

}  // namespace ulmio::computer
