// The compressing sink: its bytes are zlib's own whatever the pieces, and a
// small stream keeps only its own bytes.

#include "cos/write/zlib_sink.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "cos/write/zlib_compress.h"

namespace corvel::cos {
namespace {

std::string inflated(const std::string& z, std::size_t size) {
  std::string out(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(z.data()), static_cast<uLong>(z.size())),
            Z_OK);
  out.resize(length);
  return out;
}

TEST(ZlibSink, WritesZlibsBytesWhateverThePieces) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "q 1 0 0 1 " + std::to_string(i * 7 % 1013) + " 0 cm Q\n";
  auto whole = zlib_compress(text);
  ASSERT_TRUE(whole.has_value());
  auto sink = ZlibSink::start();
  ASSERT_TRUE(sink.has_value());
  for (std::size_t at = 0; at < text.size(); at += 4099) {
    ASSERT_TRUE((*sink)->write(std::string_view(text).substr(at, 4099)).has_value());
  }
  auto pieces = (*sink)->finish();
  ASSERT_TRUE(pieces.has_value());
  EXPECT_EQ(*pieces, *whole);
  // Reserved for the whole text, the output keeps only about its own size.
  EXPECT_LE(whole->capacity(), 2 * whole->size());
  EXPECT_EQ(inflated(*pieces, text.size()), text);
}

// An imposed sheet's content is a few hundred bytes, and a book has
// thousands of them held until the save.
TEST(ZlibSink, SmallStreamKeepsOnlyItsOwnBytes) {
  const std::string content = "q 0.5 0 0 0.5 20 20 cm /Fm1 Do Q\nq 0.5 0 0 0.5 440 20 cm /Fm2 Do Q\n";
  auto sink = ZlibSink::start();
  ASSERT_TRUE(sink.has_value());
  ASSERT_TRUE((*sink)->write(content).has_value());
  auto out = (*sink)->finish();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(inflated(*out, content.size()), content);
  EXPECT_LT(out->capacity(), 1024u);
}

}  // namespace
}  // namespace corvel::cos
