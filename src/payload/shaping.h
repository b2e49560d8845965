#pragma once
// Result shaping: keep the JSON results handed back to the web UI inside byte budgets.
// Every size is a count of UTF-8 bytes and is passed in by the caller. None of these
// functions fails, blocks, logs or keeps state; none throws, also on invalid UTF-8.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ulmio::payload {

// The same type as shell::Json (this library stands on its own, without the shell).
using Json = nlohmann::json;

// U+2026 followed by "[truncated]": 14 bytes.
inline constexpr std::string_view kTruncationMarker = "\xE2\x80\xA6[truncated]";

// True when no UTF-8 continuation byte stands at `index` (0 and size() always are).
inline bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index == 0 || index >= text.size()) return true;
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

// The largest character boundary at or before `index` (may be 0).
std::size_t floor_char_boundary(std::string_view text, std::size_t index);

// How a page's size is counted: its own bytes, or the bytes it takes inside a JSON string
// (a quote, backslash or control character is written escaped, two to six bytes).
enum class PageMeasure { bytes, json_escaped };

// The bytes `text` takes inside a JSON string as the writer writes it (non-ASCII as UTF-8).
std::size_t json_escaped_size(std::string_view text);

// Packs the lines of `text` (each keeping its "\n") greedily into pages of at most
// `max_bytes` bytes as `measure` counts them; an over-long line is cut at character
// boundaries. Joining the pages gives back the text. Never empty: the empty text gives one
// empty page. A budget below the width of a character still makes progress (that page then
// holds one whole character).
std::vector<std::string> split_pages(std::string_view text, std::size_t max_bytes,
                                     PageMeasure measure = PageMeasure::bytes);

// The deepest nesting these functions write: a value with arrays and objects nested deeper
// counts as one that cannot be written (the writer recurses once per level).
inline constexpr std::size_t kMaxJsonDepth = 1000;

// True when no array or object in `value` lies deeper than `max_depth` levels (a scalar is
// depth 0). Walks without recursion, so any depth is safe to ask about.
bool json_depth_within(const Json& value, std::size_t max_depth);

// Length of the compact JSON text of `value` (sorted keys, raw UTF-8, minimal escapes);
// SIZE_MAX when it cannot be written (a string that is not valid UTF-8, or nesting deeper
// than kMaxJsonDepth).
std::size_t json_byte_len(const Json& value);

// True when the compact text of `value` is at most `budget` bytes (false when it cannot be
// written). Stops writing as soon as
// the budget is passed, so the cost is bounded by the budget, not by the value's size.
bool json_fits(const Json& value, std::size_t budget);

// On an object: set "truncated" to true. Anything else is left alone.
void mark_truncated(Json& value);

// Replaces every string longer than `max_bytes` (at any depth; keys excepted) by its prefix
// up to the last character boundary at or before `max_bytes`, followed by the marker. Walks
// without recursion.
void truncate_strings(Json& value, std::size_t max_bytes);

}  // namespace ulmio::payload
