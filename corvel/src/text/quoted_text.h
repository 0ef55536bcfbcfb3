#pragma once
// A user's text quoted in a message. A page range of a million items or a
// pasted file given as a file name must not make an error of megabytes:
// a message shows at most kQuotedCharacters characters of the text, marks
// the cut with "…" and gives the text's length after the closing quote,
// as in `"1,2,3,…" (5888896 characters)`. A shorter text is quoted whole,
// so every message about a text as people type it reads as before.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvel {

// Enough to recognise a text and see where it went wrong; far from what a
// terminal or a file of results would struggle with.
inline constexpr std::size_t kQuotedCharacters = 200;

// The cut-off mark, U+2026.
inline constexpr std::string_view kEllipsis = "\u2026";

// The characters of a UTF-8 text (bytes that are not continuation bytes).
std::size_t character_count(std::string_view text);

// The text up to kQuotedCharacters characters, followed by "…" when more
// follows; the cut falls between two characters.
std::string quoted_part(std::string_view text);

// " (N characters)" after a text that quoted_part cut; empty otherwise.
std::string length_note(std::string_view text);

// `open`, the quoted part, `close` and the length note.
std::string quote_text(std::string_view text, std::string_view open, std::string_view close);

// The bytes [begin, end) of `text` a message shows to point at byte
// `position`: the whole text up to kQuotedCharacters characters; otherwise
// that many characters, most of them before the position, so that what was
// read before it shows.
struct TextWindow {
  std::size_t begin = 0;
  std::size_t end = 0;
};
TextWindow window_around(std::string_view text, std::size_t position);

}  // namespace corvel
