/*
 * Checks how long texts are shortened for messages: quoted whole up to kQuotedCharacters,
 * otherwise cut and followed by their full length, or shown as a window around a position.
 * Two-byte characters are used throughout to tell character counts from byte counts.
 */
#include "text/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/path_display.h"

namespace corvel {
namespace {

// `times` counts pieces, not bytes: repeat("é", 250) is 500 bytes long in UTF-8.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(QuotedText, ShortTextsAreQuotedWhole) {
  EXPECT_EQ(quote_text("Bogus", "`", "`"), "`Bogus`");
  EXPECT_EQ(quote_text("", "'", "'"), "''");
  // Exactly at the limit in characters but twice that in bytes, so a limit applied to bytes would
  // cut it.
  const std::string longest = repeat("é", kQuotedCharacters);
  EXPECT_EQ(quote_text(longest, "`", "`"), "`" + longest + "`");
  EXPECT_EQ(length_note(longest), "");
}

TEST(QuotedText, LongTextsAreCutWithTheirLength) {
  std::string items;
  // The items are ASCII, so substr and size below count characters as well as bytes.
  for (int i = 1; items.size() < 5000; ++i) items += std::to_string(i) + ",";
  const std::string quoted = quote_text(items, "\"", "\"");
  EXPECT_EQ(quoted, "\"" + items.substr(0, kQuotedCharacters) + "…\" (" +
                        std::to_string(items.size()) + " characters)");
  // The cut falls between characters, and the length counts characters.
  const std::string accents = repeat("é", 250);
  EXPECT_EQ(quote_text(accents, "`", "`"),
            "`" + repeat("é", kQuotedCharacters) + "…` (250 characters)");
}

TEST(QuotedText, WindowAroundAPosition) {
  struct Case {
    std::size_t length;
    std::size_t position;
    std::size_t begin;
    std::size_t end;
  };
  // A full window starts 150 before the position and ends 50 after it, as 500 gives 350 to 550.
  // Near an edge it shifts instead of shrinking: 990 would give 840 to 1040, so it becomes 800 to
  // 1000.
  for (const Case& c : {Case{200, 150, 0, 200}, Case{1000, 0, 0, 200}, Case{1000, 100, 0, 200},
                        Case{1000, 500, 350, 550}, Case{1000, 990, 800, 1000},
                        Case{1000, 1000, 800, 1000}}) {
    SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.position));
    const TextWindow window = window_around(std::string(c.length, 'x'), c.position);
    EXPECT_EQ(window.begin, c.begin);
    EXPECT_EQ(window.end, c.end);
  }
  // Ends fall between characters: 2-byte characters, position inside one.
  const TextWindow window = window_around(repeat("é", 500), 501);
  // Byte 501 is inside the character starting at 500; 150 two-byte characters before that is byte
  // 200.
  EXPECT_EQ(window.begin, 500U - 2 * 150);
  EXPECT_EQ(window.end, window.begin + 2 * kQuotedCharacters);
}

// Paths are named whole, however deep; only a text longer than any path
// the system opens is quoted in part.
TEST(QuotedText, PathsInMessages) {
  // At 316 characters this is longer than the 250 that quote_text cuts above.
  const std::string deep = "/jobs/" + std::string(300, 'd') + "/cover.pdf";
  EXPECT_EQ(path_in_message(deep), deep);
  const std::string pasted(100'000, 'p');
  EXPECT_EQ(path_in_message(pasted), std::string(kQuotedCharacters, 'p') + "… (100000 characters)");
}

}  // namespace
}  // namespace corvel
