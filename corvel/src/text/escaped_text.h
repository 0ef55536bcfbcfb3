#pragma once
// Text with backslash escapes: the escapes that JSON and the library's
// messages share, and text quoted for a message so that it stays on one
// line.

#include <string>
#include <string_view>

namespace corvel {

// The backslash escape of a quote, a backslash, a line feed, a carriage
// return or a tab (\" \\ \n \r \t); empty for any other character.
std::string_view backslash_escape(char c);

// `text` with every control character written as an escape (a line feed as
// \n, byte 0x1f as \u{1f}), so that it stays on one line; other bytes as
// they are.
std::string escape_controls(std::string_view text);

// `text` in double quotes with those escapes, and every other control
// character as \u{hex} (a tab as \t, byte 0x1f as \u{1f}).
std::string quote_for_message(std::string_view text);

}  // namespace corvel
