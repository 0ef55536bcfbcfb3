/*
 * Runs LzwFilter over a MemorySource through lzw_decode and compares the bytes or the error with
 * what is expected. Known bytes from the format tie the encoder in lzw_encoder.h to the standard,
 * and the round trips then rely on that encoder to make longer input. The early flag must be the
 * same for encoding and decoding, since it shifts where the code width grows.
 */
#include "cos/lzwfilter.h"

#include <gtest/gtest.h>

#include <random>

#include "filter_test_util.h"
#include "lzw_encoder.h"

namespace corvel::cos {
namespace {

using testing::read_all;

Result<std::string> lzw_decode(std::string_view data, bool early, std::size_t piece = 65536) {
  MemorySource src(data);
  LzwFilter f(src, early);
  return read_all(f, piece);
}

// Enough varied data that the table fills, crossing the 9/10/11/12-bit
// widths, and is cleared again several times.
std::string table_filling_data() {
  // The fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::string s;
  for (int i = 0; i < 60000; ++i) s += static_cast<char>('a' + rng() % 12);
  return s;
}

TEST(LzwFilter, ExampleFromTheFormat) {
  // "-----A---B" with early change, as the format's own example encodes it.
  const std::string code = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01";
  // The first 27 bits are the codes 256 (clear), 45 ('-') and 258. Code 258 arrives while its own
  // entry is still being made, so it must decode to the previous text plus its first byte, "--".
  auto out = lzw_decode(code, true);
  ASSERT_TRUE(out) << out.error().render();
  EXPECT_EQ(*out, "-----A---B");
  EXPECT_EQ(testing::lzw_encode("-----A---B", true), code);
}

TEST(LzwFilter, RoundTripsAcrossCodeWidths) {
  const std::string data = table_filling_data();
  for (bool early : {true, false}) {
    const std::string code = testing::lzw_encode(data, early);
    // The piece size handed to read_all must not change the result; at 1 the filter has to keep
    // its state between single bytes.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
      SCOPED_TRACE(std::to_string(early) + " " + std::to_string(piece));
      auto out = lzw_decode(code, early, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, data);
    }
  }
}

TEST(LzwFilter, WrongEarlyChangeDoesNotDecode) {
  const std::string data = table_filling_data();
  auto out = lzw_decode(testing::lzw_encode(data, true), false);
  // Either an error or different bytes will do, because misread widths need not hit an invalid
  // code.
  EXPECT_FALSE(out.has_value() && *out == data);
}

TEST(LzwFilter, StopsAtEndOfDataWhateverFollows) {
  const std::string code = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01";
  for (std::string tail : {"\n", "\r\n", "\xff\xff\xff\xff garbage"}) {
    auto out = lzw_decode(code + tail, true, 3);
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, "-----A---B");
  }
}

TEST(LzwFilter, DataWithoutEndCodeEndsWithItsBytes) {
  std::string code = testing::lzw_encode("hello hello hello", true);
  // Sixteen bits can reach past a 9-bit end code into the last data code, so just the first ten
  // bytes are compared.
  code.pop_back();  // the end code's last bits
  code.pop_back();
  auto out = lzw_decode(code, true);
  ASSERT_TRUE(out) << out.error().render();
  EXPECT_EQ(out->substr(0, 10), "hello hell");
}

TEST(LzwFilter, InvalidCodeIsAnError) {
  // Clear, then code 300 before any entry was made.
  testing::BitWriter w;
  w.put(256, 9);
  // Codes 0 to 255 are bytes, 256 clears and 257 ends, so 258 is the first free code and 300 has
  // no entry.
  w.put(300, 9);
  auto out = lzw_decode(w.finish(), true);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(out.error().render(), "invalid LZW code 300 (next free code 258)");
}

TEST(LzwFilter, EmptyInputIsEmpty) { EXPECT_EQ(lzw_decode("", true).value(), ""); }

}  // namespace
}  // namespace corvel::cos
