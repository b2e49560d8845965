/*
 * Splits text into user-perceived characters and normalizes it for comparison, both through ICU.
 * Input first passes through valid_utf8, and if ICU cannot supply its data the functions fall back
 * to a coarser result instead of failing.
 */
#include "unicode_text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

#include "text_format.h"

namespace ulmio::axolin {

std::vector<std::string> grapheme_clusters(std::string_view text) {
  std::vector<std::string> out;
  std::string valid = valid_utf8(text);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), int32_t(valid.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    // Without break rules every scalar is a character of its own.
    for (char32_t c : scalars_of(valid)) {
      std::string s;
      icu::UnicodeString(UChar32(c)).toUTF8String(s);
      out.push_back(std::move(s));
    }
    return out;
  }
  it->setText(u);
  // Each pair of neighbouring boundaries encloses one cluster. Empty text has no second boundary,
  // so the result is empty.
  for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
       start = end, end = it->next()) {
    std::string s;
    u.tempSubStringBetween(start, end).toUTF8String(s);
    out.push_back(std::move(s));
  }
  return out;
}

std::size_t grapheme_count(std::string_view text) { return grapheme_clusters(text).size(); }

std::string canonical_form(std::string_view text) {
  std::string valid = valid_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || !nfd) return valid;
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), int32_t(valid.size())));
  // U+00E9 and "e" followed by U+0301 both come out as the bytes 65 CC 81.
  icu::UnicodeString normal = nfd->normalize(u, status);
  if (U_FAILURE(status)) return valid;
  std::string out;
  normal.toUTF8String(out);
  return out;
}

bool canonically_equal(std::string_view a, std::string_view b) {
  // Identical bytes skip normalization. Malformed bytes compare as U+FFFD, so a lone FF equals a
  // lone FE.
  return a == b || canonical_form(a) == canonical_form(b);
}

}  // namespace ulmio::axolin
