/*
 * Checks three escaping functions on literal inputs: one wraps text in quotes, one escapes only
 * control characters, and one gives the two-character escape of a single character.
 */
#include "text/escaped_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvel {
namespace {

TEST(EscapedText, KeepsAMessageOnOneLine) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // The explicit length 3 keeps the leading NUL, at which a plain literal would end. Bytes from
  // 0x80 up pass unchanged, even the lone 0x80 that is not valid UTF-8.
  for (const Case& c : std::vector<Case>{
           {"", "\"\""},
           {"plain text", "\"plain text\""},
           {"a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
           {"one\ntwo\r\tthree", "\"one\\ntwo\\r\\tthree\""},
           {std::string("\0\x1f\x7f", 3), "\"\\u{0}\\u{1f}\\u{7f}\""},
           {"caf\xC3\xA9 \x80", "\"caf\xC3\xA9 \x80\""},
       }) {
    EXPECT_EQ(quote_for_message(c.text), c.quoted) << c.quoted;
  }
}

// Control characters are escaped; quotes and backslashes are not, as the
// text is not quoted.
TEST(EscapedText, EscapeControlsKeepsALineWhole) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // Backslashes stay single here, so a real newline and a typed \n come out alike.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"a \"b\" c\\d", "a \"b\" c\\d"},
           {"one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
           {std::string("\0\x1f\x7f", 3), "\\u{0}\\u{1f}\\u{7f}"},
           {"caf\xC3\xA9", "caf\xC3\xA9"},
       }) {
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.escaped;
  }
}

TEST(EscapedText, BackslashEscapesOnlyTheFiveItNames) {
  EXPECT_EQ(backslash_escape('"'), "\\\"");
  EXPECT_EQ(backslash_escape('\\'), "\\\\");
  EXPECT_EQ(backslash_escape('\n'), "\\n");
  EXPECT_EQ(backslash_escape('\r'), "\\r");
  EXPECT_EQ(backslash_escape('\t'), "\\t");
  // An empty result means no short escape, even for \b and \f.
  for (char c : std::string("a\b\f\x01\x7f'/")) EXPECT_EQ(backslash_escape(c), "") << static_cast<int>(c);
}

}  // namespace
}  // namespace corvel
