// The compressing sink: its bytes are zlib's own whatever the pieces and
// whatever streams the thread compressed before, and a small stream keeps
// only its own bytes.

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
  for (int i = 0; text.size() < 300000; ++i)
    text += "q 1 0 0 1 " + std::to_string(i * 7 % 1013) + " 0 cm Q\n";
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
  const std::string content =
      "q 0.5 0 0 0.5 20 20 cm /Fm1 Do Q\nq 0.5 0 0 0.5 440 20 cm /Fm2 Do Q\n";
  auto sink = ZlibSink::start();
  ASSERT_TRUE(sink.has_value());
  ASSERT_TRUE((*sink)->write(content).has_value());
  auto out = (*sink)->finish();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(inflated(*out, content.size()), content);
  EXPECT_LT(out->capacity(), 1024u);
}

// What a fresh compressor of zlib's makes of `bytes` at `level`.
std::string compressed_afresh(const std::string& bytes, int level) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), level),
            Z_OK);
  out.resize(size);
  return out;
}

// A thread reuses the compressors it is done with: each stream still comes
// out as a fresh compressor makes it, after a long one, a short one, one
// left unfinished, one of the other level, and while another is open.
TEST(ZlibSink, EveryStreamAsAFreshCompressorMakesIt) {
  std::string long_text;
  for (int i = 0; long_text.size() < 200000; ++i) {
    long_text +=
        "BT /F1 " + std::to_string(i % 37) + " Tf (Page " + std::to_string(i) + ") Tj ET\n";
  }
  const std::string short_text = "q 1 0 0 1 20 20 cm /Fm1 Do Q\n";
  const auto compressed = [](const std::string& text, ZlibLevel level) {
    auto sink = ZlibSink::start(level);
    EXPECT_TRUE(sink.has_value());
    EXPECT_TRUE((*sink)->write(text).has_value());
    auto out = (*sink)->finish();
    EXPECT_TRUE(out.has_value());
    return out ? *out : std::string();
  };
  const std::string long_afresh = compressed_afresh(long_text, Z_DEFAULT_COMPRESSION);
  const std::string short_afresh = compressed_afresh(short_text, Z_DEFAULT_COMPRESSION);
  EXPECT_EQ(compressed(long_text, ZlibLevel::Default), long_afresh);
  EXPECT_EQ(compressed(short_text, ZlibLevel::Default), short_afresh);
  {
    auto left = ZlibSink::start();
    ASSERT_TRUE(left.has_value());
    ASSERT_TRUE((*left)->write(long_text.substr(0, 70000)).has_value());
  }
  EXPECT_EQ(compressed(short_text, ZlibLevel::Fastest),
            compressed_afresh(short_text, Z_BEST_SPEED));
  auto open = ZlibSink::start();
  ASSERT_TRUE(open.has_value());
  ASSERT_TRUE((*open)->write(short_text).has_value());
  EXPECT_EQ(compressed(long_text, ZlibLevel::Default), long_afresh);
  auto finished = (*open)->finish();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(*finished, short_afresh);
  EXPECT_EQ(compressed(short_text, ZlibLevel::Default), short_afresh);
}

}  // namespace
}  // namespace corvel::cos
