#include "browser/report.h"

#include "browser/args.h"

namespace ulmio::browser {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 together with the length of the maximal
// invalid prefix in `bad` (at least 1), so that one U+FFFD stands for each such prefix.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF)
    need = 2;
  else if (b == 0xE0)
    need = 3, lo = 0xA0;
  else if (b >= 0xE1 && b <= 0xEC)
    need = 3;
  else if (b == 0xED)
    need = 3, hi = 0x9F;
  else if (b >= 0xEE && b <= 0xEF)
    need = 3;
  else if (b == 0xF0)
    need = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3)
    need = 4;
  else if (b == 0xF4)
    need = 4, hi = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    auto c = static_cast<unsigned char>(s[i + k]);
    if (c < lo || c > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80, hi = 0xBF;
  }
  return need;
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace

std::string decode_utf8_lossy(std::string bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) break;
    i += n;
  }
  if (i == bytes.size()) return bytes;  // the usual case: already valid, no copy

  std::string out(bytes, 0, i);
  out.reserve(bytes.size() + 16);
  while (i < bytes.size()) {
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      out.append(kReplacement);
      i += bad;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

std::optional<shell::Json> last_json_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty()) {
      auto value = shell::Json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (!value.is_discarded()) return value;
    }
    if (nl == std::string_view::npos) return std::nullopt;
    end = nl;
  }
}

std::optional<std::string> error_message(const shell::Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"error", "message"}) {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) continue;
    if (it->is_string()) {
      const auto& s = it->get_ref<const std::string&>();
      if (!s.empty()) return s;
      continue;
    }
    return it->dump(-1, ' ', false, shell::Json::error_handler_t::replace);
  }
  return std::nullopt;
}

bool missing_chrome(std::string_view stdout_text, std::string_view stderr_text) {
  std::string joined;
  joined.reserve(stdout_text.size() + stderr_text.size() + 1);
  joined.append(stdout_text).append("\n").append(stderr_text);
  const std::string lower = unicode_lower(joined);
  for (std::string_view phrase : {"chrome not found", "no chrome installed", "brixel install"})
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

std::string status_text(std::optional<std::int32_t> code) {
  return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}

std::expected<shell::Json, std::string> outcome_of(std::string_view verb, const RunOutput& out) {
  auto report = last_json_line(out.stdout_text);
  if (out.code == 0) {
    if (report) return std::move(*report);
    return shell::Json{{"output", std::string(trim_unicode_space(out.stdout_text))}};
  }
  if (report) {
    if (auto message = error_message(*report)) return std::unexpected(std::move(*message));
  }
  std::string detail = !is_blank(out.stderr_text)   ? out.stderr_text
                       : !is_blank(out.stdout_text) ? out.stdout_text
                                                    : std::string("(no output)");
  return std::unexpected("brixel " + std::string(verb) + " failed (" + status_text(out.code) +
                         "): " + detail);
}

std::string install_failure(const RunOutput& out) {
  return "brixel install failed (" + status_text(out.code) +
         "): " + (out.stderr_text.empty() ? out.stdout_text : out.stderr_text);
}

}  // namespace ulmio::browser
