#pragma once
// User-perceived characters and canonical equivalence, as the package compares texts.
#include <string>
#include <string_view>
#include <vector>

namespace ulmio::axolin {

// The extended grapheme clusters of a UTF-8 text, in order.
std::vector<std::string> grapheme_clusters(std::string_view text);
std::size_t grapheme_count(std::string_view text);
// The canonical decomposition (NFD): canonically equivalent texts give the same bytes.
std::string canonical_form(std::string_view text);
bool canonically_equal(std::string_view a, std::string_view b);

}  // namespace ulmio::axolin
