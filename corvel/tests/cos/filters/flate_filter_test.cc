/*
 * Decodes zlib data that is whole, cut short, damaged or followed by other bytes, and pins how
 * each ends. FlateFilter::create reads the header and refuses a bad one; after that, reads deliver
 * the decompressed bytes. Data that stops early counts as success with an error in the log, while
 * a wrong checksum or a malformed block is returned as an error. The last filter test runs a
 * highly compressed stream through a whole filter chain and watches the heap while it does.
 */
#include "cos/filters/flate_filter.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <random>

#include "cos/filters/stream.h"
#include "logging/log.h"
#include "support/failing_source.h"
#include "support/filter_test_util.h"
#include "errors/zlib_failure.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::read_all;
using testing::TrickleSource;

// Expected in the log only: the decodes that cause it still succeed.
constexpr std::string_view kTruncated = "Unexpected end of stream in flate filter.";

// Bytes allocated from the heap, large blocks (which glibc maps) included.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Errors from create and from the later reads come back alike, so tests that must tell the two
// apart call create themselves.
Result<std::string> inflate_all(std::string_view data, std::size_t piece = 65536) {
  MemorySource src(data);
  auto f = FlateFilter::create(src);
  if (!f) return std::move(f).error();
  return read_all(**f, piece);
}

// The fixed seed gives the same text for the same size. Random numbers between the repeated words
// keep it from shrinking to almost nothing, and the last word may be cut by the resize.
std::string varied_text(std::size_t size) {
  std::mt19937 rng(7);
  std::string s;
  s.reserve(size);
  while (s.size() < size) s += "word" + std::to_string(rng() % 5000) + ' ';
  s.resize(size);
  return s;
}

TEST(FlateFilter, DecodesWhateverTheReadSize) {
  const std::string text = varied_text(300000);
  const std::string z = testing::zlib_compress(text);
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
    SCOPED_TRACE(piece);
    auto out = inflate_all(z, piece);
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, text);
  }
  // The loop above varies the size of the output reads; here the input arrives in small pieces
  // instead, with a limit of 3.
  TrickleSource slow(z, 3);
  auto f = FlateFilter::create(slow);
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(**f).value(), text);
}

TEST(FlateFilter, EmptyStreamDecodesToNothing) {
  CaptureSink log;
  // No bytes at all is neither an error nor a truncation, and nothing is logged. A single byte is
  // treated differently, as the end of the Headers test shows.
  auto out = inflate_all("");
  ASSERT_TRUE(out) << out.error().render();
  EXPECT_EQ(*out, "");
  EXPECT_TRUE(log.records().empty());
}

TEST(FlateFilter, Headers) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string message;
  };
  // Only the second case breaks the multiple-of-31 rule, so the later ones fail for their own
  // reason alone: 0x7709 is 983 * 31, 0x881c is 1124 * 31 and 0x78bb is 997 * 31. The dictionary
  // id is big-endian, so 00 00 01 02 is 258. The first case shows that create accepts a bare
  // header with no data behind it.
  const Case cases[] = {
      {"\x78\x9c", true, ""},
      {"\x78\x9d", false,
       "invalid zlib header: check bits failed: CMF=0x78 FLG=0x9d, CMF*256+FLG=30877 is not a "
       "multiple of 31"},
      {"\x77\x09", false,
       "invalid zlib header: unknown compression method 7 (CMF=0x77), expected 8 (deflate)"},
      {"\x88\x1c", false, "invalid zlib header: window size field 8 (CMF=0x88) is above 7"},
      {std::string("\x78\xbb\x00\x00\x01\x02", 6), false,
       "invalid zlib header: a preset dictionary is required (FLG=0xbb, dictionary id 258)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemorySource src(c.bytes);
    auto f = FlateFilter::create(src);
    ASSERT_EQ(f.has_value(), c.ok);
    if (c.ok) continue;
    EXPECT_EQ(f.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(f.error().render(), c.message);
  }
  // Half a header cannot be checked, so the failure is an end of file and not invalid data.
  MemorySource one("\x78");
  EXPECT_EQ(FlateFilter::create(one).error().kind(), ErrorKind::UnexpectedEof);
}

TEST(FlateFilter, TruncatedChecksumIsSalvaged) {
  std::string z = testing::zlib_compress("abc");
  // The Adler-32 checksum takes the last 4 bytes, so these cuts remove part or all of it and leave
  // the compressed data whole.
  for (std::size_t cut = 1; cut <= 4; ++cut) {
    SCOPED_TRACE(cut);
    CaptureSink log;
    auto out = inflate_all(std::string_view(z).substr(0, z.size() - cut));
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, "abc");
    EXPECT_EQ(log.messages(Level::Error), std::vector<std::string>{std::string(kTruncated)});
  }
}

TEST(FlateFilter, TruncatedDataYieldsEveryDecodableByte) {
  const std::string text = varied_text(200000);
  const std::string z = testing::zlib_compress(text);
  CaptureSink log;
  auto out = inflate_all(std::string_view(z).substr(0, z.size() / 2), 1000);
  ASSERT_TRUE(out) << out.error().render();
  // An empty result would also be a prefix of the text, so this bound makes sure that a good part
  // of the first half was really decoded.
  ASSERT_GT(out->size(), text.size() / 4);
  EXPECT_LT(out->size(), text.size());
  EXPECT_EQ(*out, text.substr(0, out->size()));
  EXPECT_EQ(log.messages(Level::Error), std::vector<std::string>{std::string(kTruncated)});
}

TEST(FlateFilter, WrongChecksumFailsAfterTheData) {
  std::string z = testing::zlib_compress("abc");
  // The checksum is stored big-endian, so the last byte is its lowest and the flip changes the
  // value by one.
  z.back() = static_cast<char>(z.back() ^ 1);
  MemorySource src(z);
  auto f = FlateFilter::create(src);
  ASSERT_TRUE(f);
  std::array<char, 16> buf{};
  // The data comes out first and the mismatch is reported by the next read, so a caller may
  // already have used the bytes when the error arrives.
  EXPECT_EQ((*f)->read(buf).value(), 3u);
  EXPECT_EQ(std::string_view(buf.data(), 3), "abc");
  auto end = (*f)->read(buf);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind(), ErrorKind::InvalidData);
  // adler32("abc") = 0x024d0127 = 38600999; the stored value has its low bit flipped.
  EXPECT_EQ(end.error().render(), "Adler32 checksum mismatched: value=38600999, expected=38600998");
  // The error is reported once; after it the filter reads as ended.
  EXPECT_EQ((*f)->read(buf).value(), 0u);
}

TEST(FlateFilter, MalformedDataIsAnError) {
  // The low three bits of 0xff mark a last block of type 3, which deflate reserves.
  auto out = inflate_all(std::string("\x78\x9c\xff\xff\xff\xff", 6));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(out.error().render(), "invalid block type");
}

TEST(FlateFilter, ReadErrorOfTheInnerSourceIsReturned) {
  corvel::testing::FailingSource broken("", "disk on fire");
  // create already reads from the source to get the header, so the source's own error surfaces
  // there with its text unchanged.
  EXPECT_EQ(FlateFilter::create(broken).error().render(), "disk on fire");
}

TEST(FlateFilter, DoesNotReadPastTheChecksum) {
  std::string z = testing::zlib_compress("abc");
  const std::string data = z + "TRAILING GARBAGE";
  // With one byte per read the filter cannot pick up later bytes as part of a larger read, so the
  // position shows exactly where it stopped asking.
  TrickleSource src(data, 1);
  auto f = FlateFilter::create(src);
  ASSERT_TRUE(f);
  EXPECT_EQ(read_all(**f).value(), "abc");
  EXPECT_EQ(src.position(), z.size());
}

// A small version of the decompression bomb of the benchmarks: 32 MiB of
// zeros from 32 KiB of input, decoded through the filter chain in pieces of
// at most 64 KiB and counted, never held: the heap in use stays within a few
// pieces of where it started.
TEST(FlateFilter, BombStreamsThroughTheChainInPieces) {
  const std::string z = testing::zlib_compress(std::string(std::size_t{32} << 20, '\0'), 9);
  const FilterChain chain{{Object::name("FlateDecode")}, {}};
  // Taken after z is built and the 32 MiB temporary is freed, so neither counts towards the growth
  // measured below.
  const std::size_t heap_before = heap_in_use();
  std::size_t heap_peak = heap_before;
  std::size_t total = 0;
  std::size_t largest_piece = 0;
  MemorySource src(z);
  auto r = decode_stream_with(chain, src, [&](std::string_view piece) {
    total += piece.size();
    largest_piece = std::max(largest_piece, piece.size());
    // Measured inside the callback, while the decoders and their buffers are still alive.
    heap_peak = std::max(heap_peak, heap_in_use());
    return ok();
  });
  ASSERT_TRUE(r) << r.error().render();
  EXPECT_EQ(total, std::size_t{32} << 20);
  EXPECT_EQ(largest_piece, std::size_t{65536});
  // The limit is 1 MiB, or 16 full pieces, against 32 MiB of output.
  EXPECT_LT(heap_peak - heap_before, std::size_t{1} << 20);
}

// A compression that runs out of memory says so; other failures give
// zlib's code.
TEST(ZlibCompressFailure, SaysWhatRanOut) {
  EXPECT_EQ(zlib_compress_failure(Z_MEM_ERROR).render(), "out of memory while compressing a stream");
  EXPECT_EQ(zlib_compress_failure(Z_STREAM_ERROR).render(), "zlib compression failed (-2)");
}

}  // namespace
}  // namespace corvel::cos
