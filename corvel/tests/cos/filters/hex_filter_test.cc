/*
 * Decodes short hex strings with AsciiHexFilter and checks both the bytes and the warnings. Each
 * case is read one byte at a time, in one large read, and from a source that gives out small
 * pieces, so a digit pair has to survive the gap between two calls.
 */
#include "cos/filters/hex_filter.h"

#include <gtest/gtest.h>

#include "logging/log.h"
#include "support/failing_source.h"
#include "support/filter_test_util.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::read_all;

TEST(AsciiHexFilter, Decodes) {
  struct Case {
    std::string in;
    std::string out;
    std::vector<std::string> warnings;
  };
  // A last digit without a partner is completed with 0: 414 gives 0x41 and 0x40, "A@". A bad
  // character is skipped with a warning and does not break the pair around it: in 4X1 the X, code
  // 88, drops out and 4 and 1 still make 0x41.
  const Case cases[] = {
      {"48656C6C6F>", "Hello", {}},
      {"48656c6c6f", "Hello", {}},
      {"4 8 6 5>", "He", {}},
      {"414>", "A@", {}},
      {"414", "A@", {}},
      {"4X1>", "A", {"Bad character found in ASCIIHexDecode stream: 88"}},
      {"\n41\r\n42\t43\f>\n", "ABC", {}},
      {">", "", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    for (std::size_t piece : {std::size_t{1}, std::size_t{65536}}) {
      CaptureSink log;
      MemorySource src(c.in);
      AsciiHexFilter f(src);
      auto out = read_all(f, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, c.out);
      EXPECT_EQ(log.messages(Level::Warn), c.warnings);
    }
    // Pairs split between the pieces the source hands out.
    CaptureSink log;
    testing::TrickleSource trickle(c.in, 3);
    AsciiHexFilter f(trickle);
    EXPECT_EQ(read_all(f, 2).value(), c.out);
  }
}

TEST(AsciiHexFilter, ReadErrorIsReturned) {
  corvel::testing::FailingSource broken("", "disk on fire");
  AsciiHexFilter f(broken);
  std::array<char, 4> buf{};
  EXPECT_EQ(f.read(buf).error().render(), "disk on fire");
}

}  // namespace
}  // namespace corvel::cos
