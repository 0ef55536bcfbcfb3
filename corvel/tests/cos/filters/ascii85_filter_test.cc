/*
 * Runs encoded text through the ASCII85 filter and compares the decoded bytes, or the error, with
 * fixed expectations. The inputs are read in differing piece sizes, because a group of five
 * characters becomes four bytes and either side can be split anywhere. Bad characters must end the
 * read with an error that shows them.
 */
#include "cos/filters/ascii85_filter.h"

#include <gtest/gtest.h>

#include "support/filter_test_util.h"

namespace corvel::cos {
namespace {

using testing::read_all;

TEST(Ascii85Filter, Decodes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A last group of n characters gives n - 1 bytes: "9jqo" gives the three of "Man", and a lone
  // "a" gives none.
  const Case cases[] = {
      {"9jqo^~>", "Man "},
      {"9jqo~>", "Man"},
      {"9j qo^", "Man "},
      {"9j\r\nqo^\t~>", "Man "},
      {"z~>", std::string(4, '\0')},
      {"9jzqo^~>", std::string("\0\0\0\0Man ", 8)},  // "z" inside a group
      {"a~>", ""},
      {"", ""},
      {"9jqo^~>junk", "Man "},  // nothing after "~" is read
      {"87cURD]j7BEbo7~>", "Hello world"},
      {"s8W-!~>", "\xff\xff\xff\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Sizes 1 and 3 end reads inside a decoded group of four; 65536 takes each whole output at
    // once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
      MemorySource src(c.in);
      Ascii85Filter f(src);
      auto out = read_all(f, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, c.out);
    }
    // Groups split between the pieces the source hands out.
    testing::TrickleSource trickle(c.in, 3);
    Ascii85Filter f(trickle);
    EXPECT_EQ(read_all(f, 2).value(), c.out);
  }
}

TEST(Ascii85Filter, InvalidCharacter) {
  struct Case {
    std::string in;
    std::string message;
  };
  // The byte 0xe9 is shown as the two UTF-8 bytes of that code point, so the message stays valid
  // text.
  const Case cases[] = {
      {"{", "Invalid character in ASCII85 stream: { (0x7b)"},
      {"9jqo\x01", "Invalid character in ASCII85 stream: \x01 (0x01)"},
      {"\xe9", "Invalid character in ASCII85 stream: \xc3\xa9 (0xe9)"},
  };
  for (const Case& c : cases) {
    MemorySource src(c.in);
    Ascii85Filter f(src);
    auto out = read_all(f);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(out.error().render(), c.message);
  }
}

TEST(Ascii85Filter, LongInputAcrossPieces) {
  // "9jqo^" five thousand times is "Man " five thousand times.
  std::string in;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    in += "9jqo^";
    expected += "Man ";
  }
  MemorySource src(in);
  Ascii85Filter f(src);
  // 999 is 249 groups and 3 bytes, so the first read ends inside a group.
  EXPECT_EQ(read_all(f, 999).value(), expected);
}

}  // namespace
}  // namespace corvel::cos
