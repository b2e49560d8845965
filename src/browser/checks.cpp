/*
 * Checks urls and targets by length and form, rewrites element references to one spelling, and
 * compares urls loosely. Validation does not alter its input, so callers normalize a target
 * separately.
 */
#include "browser/checks.h"

#include <algorithm>
#include <cstdint>

#include "shell/arguments.h"

namespace ulmio::browser {
namespace {

bool is_ref_word(std::string_view word) {
  return !word.empty() && word[0] == 'e' &&
         std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Check validate_url(std::string_view url) {
  if (auto len = check_len("url", url.size(), 2000); !len) return len;
  if (url.starts_with("http://") || url.starts_with("https://")) return {};
  return std::unexpected("Only http(s) URLs are allowed: " + shell::arguments::escaped_text(url));
}

Check validate_target(std::string_view target) {
  if (auto len = check_len("target", target.size(), 500); !len) return len;
  if (target.empty()) return std::unexpected(std::string("target (ref or selector) is required"));
  return {};
}

std::string normalize_target(std::string_view target) {
  std::string_view t = trim_unicode_space(target);
  if (t.empty() || t.front() == '@') return std::string(t);
  // is_ref_word accepts a lone "e", since no digits follow to fail the test; the size check leaves
  // that word a selector.
  if (t.size() > 1 && is_ref_word(t)) return "@" + std::string(t);
  // The last marker wins, so a snapshot line ending in "[ref=e12]" gives "@e12" even if its label
  // holds an earlier one.
  if (auto open = t.rfind("[ref="); open != std::string_view::npos) {
    std::string_view after = t.substr(open + 5);
    auto close = after.find(']');
    if (close != std::string_view::npos && close > 0) {
      std::string_view ref = after.substr(0, close);
      if (is_ref_word(ref)) return "@" + std::string(ref);
    }
  }
  return std::string(t);
}

bool urls_equivalent(std::string_view a, std::string_view b) {
  auto key = [](std::string_view url) {
    // Without a "#" the whole url is kept. The fragment goes first, so that "/X/#top" can lose its
    // slash and match "/x".
    url = url.substr(0, url.find('#'));
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return unicode_lower(url);
  };
  return key(a) == key(b);
}

}  // namespace ulmio::browser
