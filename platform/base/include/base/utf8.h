#pragma once
// UTF-8 as the whole system reads it. Text that is not well-formed is never guessed at: each
// maximal subpart of an ill-formed sequence (the longest start of a well-formed sequence, or
// else one byte) stands for one U+FFFD. So "a\xE2\x82" is 'a' and one U+FFFD, an overlong
// "\xC0\xAF" two, an encoded surrogate "\xED\xA0\x80" three.
#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

// The character that starts at `pos` (which must be < s.size()); moves `pos` past it.
char32_t next(std::string_view s, std::size_t& pos);

// The character that ends at `pos` (which must be > 0); moves `pos` back to its start.
char32_t previous(std::string_view s, std::size_t& pos);

// Every sequence in `s` is well-formed.
bool is_valid(std::string_view s);

// `s` with each maximal subpart of an ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view s);

// The number of characters, each replaced subpart counting as one.
std::size_t count(std::string_view s);

// Appends `c`; a value that is no Unicode scalar value appends U+FFFD.
void append(std::string& out, char32_t c);

}  // namespace base::utf8
