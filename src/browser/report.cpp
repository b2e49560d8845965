/*
 * Turns the exit status and output of a finished brixel run into a JSON value or one error text. A
 * JSON line on standard output is preferred over raw text, for success and failure alike. The
 * runner asks missing_chrome first, so it can install and run again before outcome_of words the
 * final error.
 */
#include "browser/report.h"

#include "base/json_text.h"
#include "browser/checks.h"

namespace ulmio::browser {
namespace {

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace

std::optional<std::string> error_message(const shell::Json& value) {
  if (!value.is_object()) return std::nullopt;
  // {"error":"","message":"no tab"} gives no tab, and {"error":{"code":3}} gives {"code":3}.
  for (const char* key : {"error", "message"}) {
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) continue;
    if (it->is_string()) {
      const auto& s = it->get_ref<const std::string&>();
      if (!s.empty()) return s;
      continue;
    }
    return base::json::write(*it);
  }
  return std::nullopt;
}

bool missing_chrome(std::string_view stdout_text, std::string_view stderr_text) {
  std::string joined;
  // The newline keeps a phrase from matching across the end of one text and the start of the
  // other.
  joined.reserve(stdout_text.size() + stderr_text.size() + 1);
  joined.append(stdout_text).append("\n").append(stderr_text);
  const std::string lower = unicode_lower(joined);
  for (std::string_view phrase : {"chrome not found", "no chrome installed", "brixel install"})
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

std::expected<shell::Json, std::string> outcome_of(std::string_view verb, const RunOutput& out) {
  auto report = last_json_line(out.stdout_text);
  if (out.code == 0) {
    if (report) return std::move(*report);
    return shell::Json{{"output", std::string(trim_unicode_space(out.stdout_text))}};
  }
  // A report without a usable error text, such as {"success":false}, falls through to the raw
  // output below.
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
