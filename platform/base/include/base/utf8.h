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

// Characters that change how a line of text reads without being seen: the C0 and C1 controls,
// DEL, U+2028/U+2029, the bidi controls and the other invisible format characters.
bool is_invisible_control(char32_t c);

// Appends `c` as error texts show input: "\0", "\t", "\r", "\n", "\u{1b}" for the other
// invisible controls, anything else as it is.
void append_shown(std::string& out, char32_t c);

// Input as an error text echoes it: unchanged but for the invisible controls, each shown
// escaped (append_shown), so an echoed value can never start a line of its own or turn the text
// around it. Ill-formed UTF-8 reads as U+FFFD. Every reader that echoes input uses this.
std::string escaped(std::string_view s);

}  // namespace base::utf8
