#include "payload/shaping.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace ulmio::payload {
namespace {

// Counts what the serializer writes instead of storing it. With a limit it stops the
// serializer (by throwing a private type) once the count passes the limit.
class CountingOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  struct LimitPassed {};
  explicit CountingOutput(std::size_t limit) : limit_(limit) {}
  void write_character(char) override { add(1); }
  void write_characters(const char*, std::size_t length) override { add(length); }
  std::size_t count() const { return count_; }

 private:
  void add(std::size_t n) {
    count_ += n;
    if (count_ > limit_) throw LimitPassed{};
  }
  std::size_t count_ = 0;
  std::size_t limit_;
};

enum class Measure { fits, too_large, unwritable };

// The library's own compact writer with strict UTF-8 checks, so the count is exactly the
// length of value.dump(). It lives in nlohmann's detail namespace; this is the one place
// that reaches into it.
Measure measure(const Json& value, std::size_t limit, std::size_t& count) {
  if (!json_depth_within(value, kMaxJsonDepth)) return Measure::unwritable;
  auto out = std::make_shared<CountingOutput>(limit);
  try {
    nlohmann::detail::serializer<Json> writer(out, ' ', nlohmann::detail::error_handler_t::strict);
    writer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  } catch (const CountingOutput::LimitPassed&) {
    count = out->count();
    return Measure::too_large;
  } catch (...) {
    return Measure::unwritable;
  }
  count = out->count();
  return Measure::fits;
}

}  // namespace

bool json_depth_within(const Json& value, std::size_t max_depth) {
  // Each entry is a container still to look into and its own depth.
  std::vector<std::pair<const Json*, std::size_t>> pending;
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > max_depth) return false;
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  while (index > 0 && !is_char_boundary(text, index)) --index;
  return index;
}

namespace {

// The bytes one byte of text takes inside a JSON string (the library escapes DEL not).
std::size_t escaped_byte_size(unsigned char c) {
  switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t': return 2;
    default: return c < 0x20 ? 6 : 1;
  }
}

}  // namespace

std::size_t json_escaped_size(std::string_view text) {
  std::size_t size = 0;
  for (char c : text) size += escaped_byte_size(static_cast<unsigned char>(c));
  return size;
}

std::vector<std::string> split_pages(std::string_view text, std::size_t max_bytes,
                                     PageMeasure measure) {
  const bool escaped = measure == PageMeasure::json_escaped;
  auto size_of = [&](std::string_view s) { return escaped ? json_escaped_size(s) : s.size(); };
  // The longest start of `s` within the budget, ending on a character boundary (may be 0).
  auto fitting_prefix = [&](std::string_view s) {
    if (!escaped) return floor_char_boundary(s, max_bytes);
    std::size_t used = 0, end = 0;
    while (end < s.size()) {
      const std::size_t step = escaped_byte_size(static_cast<unsigned char>(s[end]));
      if (used + step > max_bytes) break;
      used += step;
      ++end;
    }
    return floor_char_boundary(s, end);
  };
  std::vector<std::string> pages;
  std::string current;
  std::size_t current_size = 0;
  auto finish_current = [&] {
    pages.push_back(std::move(current));
    current = std::string();
    current_size = 0;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;

    const std::size_t line_size = size_of(line);
    if (line_size <= max_bytes) {
      if (current_size + line_size > max_bytes) finish_current();
      if (current.empty()) current.reserve(std::min(max_bytes, text.size()));
      current.append(line);
      current_size += line_size;
      continue;
    }

    if (!current.empty()) finish_current();
    std::string_view rest = line;
    std::size_t rest_size = line_size;
    while (rest_size > max_bytes) {
      std::size_t cut = fitting_prefix(rest);
      if (cut == 0) {
        // The budget is narrower than the character at the front (or the bytes there are
        // not UTF-8): take that one character whole so that the loop always advances.
        cut = 1;
        while (cut < rest.size() && cut < 4 && !is_char_boundary(rest, cut)) ++cut;
      }
      const std::string_view page = rest.substr(0, cut);
      rest_size -= size_of(page);
      pages.emplace_back(page);
      rest.remove_prefix(cut);
    }
    if (!rest.empty()) {
      current.reserve(std::min(max_bytes, text.size()));
      current.assign(rest);
      current_size = rest_size;
    }
  }
  if (!current.empty()) finish_current();
  if (pages.empty()) pages.emplace_back();
  return pages;
}

std::size_t json_byte_len(const Json& value) {
  std::size_t count = 0;
  switch (measure(value, std::numeric_limits<std::size_t>::max(), count)) {
    case Measure::fits: return count;
    case Measure::too_large:
    case Measure::unwritable: break;
  }
  return std::numeric_limits<std::size_t>::max();
}

bool json_fits(const Json& value, std::size_t budget) {
  std::size_t count = 0;
  return measure(value, budget, count) == Measure::fits;
}

void mark_truncated(Json& value) {
  if (value.is_object()) value["truncated"] = true;
}

void truncate_strings(Json& value, std::size_t max_bytes) {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json& node = *pending.back();
    pending.pop_back();
    if (node.is_string()) {
      auto& s = node.get_ref<std::string&>();
      if (s.size() > max_bytes) {
        s.resize(floor_char_boundary(s, max_bytes));
        s.append(kTruncationMarker);
      }
    } else if (node.is_structured()) {
      for (auto& child : node) pending.push_back(&child);  // object keys stay whole
    }
  }
}

}  // namespace ulmio::payload
