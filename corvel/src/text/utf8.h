#pragma once
// UTF-8, the library's text: reading one character (with the reason when the
// bytes are not one), writing one, and reading bytes that may not be UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvel {

// U+FFFD, which stands in for bytes that are not a character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Why the bytes at a position are not one character.
enum class Utf8Fault : std::uint8_t {
  None,
  BadLead,          // the first byte starts no character (80-C1, F5-FF)
  Truncated,        // the text ends inside the character
  NotContinuation,  // a later byte is not 80-BF
  BadValue,         // well formed, but overlong, a surrogate or above U+10FFFF
};

struct Utf8Char {
  // The character; U+FFFD unless `fault` is None.
  char32_t code = kReplacementCharacter;
  // The bytes read: the whole character; for Truncated and NotContinuation
  // the bytes before the end or the byte that broke it; for BadValue the
  // whole sequence; 1 for BadLead.
  std::size_t length = 1;
  // The bytes one step of a lossy reading takes: the whole character, or
  // else the longest start of a valid character at the position (at least
  // the first byte), which one U+FFFD replaces as the Unicode Standard
  // recommends.
  std::size_t lossy_length = 1;
  Utf8Fault fault = Utf8Fault::None;
};

// The character that starts at `text[at]`; `at` must be inside `text`.
Utf8Char read_utf8(std::string_view text, std::size_t at);

// Appends `c` (at most U+10FFFF) in UTF-8.
void append_utf8(char32_t c, std::string& out);

// `bytes` read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `bytes` as text for messages (paths, names from outside): every byte that
// does not start a whole character is replaced by a U+FFFD of its own.
std::string utf8_display(std::string_view bytes);

}  // namespace corvel
