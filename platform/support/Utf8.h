// UTF-8 as the kits read it, through glib, in one place. Two readings, each
// for its callers:
//
// - A valid character is the shortest form of a code point up to U+10FFFF
//   that is not a surrogate. Text that leaves the program (JSON, pango)
//   keeps only those; each other byte stands for one U+FFFD.
// - A character starts at every byte that is not a continuation byte
//   (10xxxxxx), and at the end of the text. Editing and cutting text step
//   between those starts, back to the start of the text at most, so stray
//   continuation bytes stay with the character before them, every other
//   invalid byte is a character of its own, and stepping never stalls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::utf8 {

// The length (1 to 4) of the valid character at text[offset], or 0 when the
// bytes there are none: overlong, a surrogate, past U+10FFFF, cut short by
// the text's end or by another byte, a continuation byte, F5 to FF. A NUL
// byte is a character of length 1.
size_t ValidLength(std::string_view text, size_t offset);

// Whether a character starts at offset: the end of the text (or past it),
// or a byte that is not a continuation byte.
bool IsCharacterStart(std::string_view text, size_t offset);

// The first character start after offset; text.size() from the end on.
size_t NextCharacter(std::string_view text, size_t offset);

// The last character start before offset, or 0 when there is none.
size_t PreviousCharacter(std::string_view text, size_t offset);

// The text up to its NUL, case-folded for comparisons that ignore case; none
// when it is not valid UTF-8.
std::optional<std::string> CaseFolded(const char* text);

} // namespace vorn::utf8
