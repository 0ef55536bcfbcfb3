/*
 * Runs encoded bytes through stacks of stream decoders and compares what comes out with the plain
 * text. Most cases go through decode_stack, which puts a memory source at the bottom, pushes one
 * decoder per filter kind in the order listed and then drains the top. The other tests drive
 * DecoderStack, drain_to or filter_kind_from_name directly, where the point is a limit, a
 * callback's error or a log message. The last test damages valid data with a fixed seed and only
 * asks that reading ends.
 */
#include "cos/filters/decoder_stack.h"

#include <gtest/gtest.h>

#include <random>

#include "support/filter_test_util.h"
#include "logging/log.h"
#include "support/lzw_encoder.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;

const std::string kText = "The quick brown fox jumps over the lazy dog. 0123456789\n";

// Parameters pair with filter kinds by position. A list shorter than the kinds is filled up with
// default DecodeParms, so a caller lists entries only up to the last one that matters.
Result<std::string> decode_stack(std::string_view raw, std::initializer_list<FilterKind> kinds,
                                 std::vector<DecodeParms> parms = {}) {
  MemorySource src(raw);
  DecoderStack stack(src);
  std::size_t i = 0;
  for (FilterKind k : kinds) {
    auto r = stack.push(k, i < parms.size() ? parms[i] : DecodeParms{});
    if (!r) return std::move(r).error();
    ++i;
  }
  std::string out;
  auto r = drain_to(stack.top(), [&](std::string_view piece) {
    out += piece;
    return ok();
  });
  // Bytes gathered before a failing read are dropped; the caller gets either the whole output or
  // the error.
  if (!r) return std::move(r).error();
  return out;
}

// The test data is encoded in the reverse of the listed order: compressed first and hex-encoded
// last, so the outermost coding heads the list.
TEST(DecoderStack, FirstFilterListedIsUndoneFirst) {
  const std::string z = testing::zlib_compress(kText);
  EXPECT_EQ(decode_stack(testing::hex_encode(z), {FilterKind::AsciiHex, FilterKind::Flate}).value(),
            kText);
  const std::string three = testing::hex_encode(testing::ascii85_encode(z));
  EXPECT_EQ(
      decode_stack(three, {FilterKind::AsciiHex, FilterKind::Ascii85, FilterKind::Flate}).value(),
      kText);
  const std::string lzw = testing::lzw_encode(kText, false);
  // The first entry only holds the place of Ascii85. The second turns early change off, which has
  // to match the false given to the encoder.
  EXPECT_EQ(decode_stack(testing::ascii85_encode(lzw), {FilterKind::Ascii85, FilterKind::Lzw},
                         {DecodeParms{}, DecodeParms{1, 8, 1, 1, false}})
                .value(),
            kText);
}

TEST(DecoderStack, PredictorFollowsTheFilterThatCarriesIt) {
  // Two PNG rows of type Up under /Columns 4, then ASCII85 outside the zlib data.
  const std::string rows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
  const std::string raw = testing::ascii85_encode(testing::zlib_compress(rows));
  auto out = decode_stack(raw, {FilterKind::Ascii85, FilterKind::Flate},
                          {DecodeParms{}, DecodeParms{12, 8, 1, 4, true}});
  ASSERT_TRUE(out) << out.error().render();
  // The first Up row adds a row of zeros and stays 1 2 3 4; the second adds 1 to each byte of the
  // first, giving 2 3 4 5.
  EXPECT_EQ(*out, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8));
}

TEST(DecoderStack, BadZlibHeaderFailsThePush) {
  // 0x789d is 30877, one more than 996 * 31, so the two header bytes fail zlib's check.
  auto out = decode_stack("\x78\x9d", {FilterKind::Flate});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
}

TEST(DecoderStack, LengthIsCapped) {
  MemorySource src("");
  DecoderStack stack(src);
  // Exactly kMaxFilters pushes must succeed, and the message expected for the next one pins the
  // limit at 16.
  for (std::size_t i = 0; i < kMaxFilters; ++i) {
    ASSERT_TRUE(stack.push(FilterKind::AsciiHex, DecodeParms{}));
  }
  auto r = stack.push(FilterKind::AsciiHex, DecodeParms{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "more than 16 filters on one stream");
}

TEST(DecoderStack, ConsumerErrorEndsTheRun) {
  MemorySource src(kText);
  // No decoder is involved: drain_to reads the plain source, and the error made by the callback is
  // the one it returns.
  auto r = drain_to(src, [](std::string_view) { return Result<void>(Error::msg("full")); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), "full");
}

TEST(FilterKindFromName, NamesAndFailures) {
  EXPECT_EQ(filter_kind_from_name("FlateDecode").value(), FilterKind::Flate);
  EXPECT_EQ(filter_kind_from_name("LZWDecode").value(), FilterKind::Lzw);
  EXPECT_EQ(filter_kind_from_name("ASCII85Decode").value(), FilterKind::Ascii85);
  EXPECT_EQ(filter_kind_from_name("ASCIIHexDecode").value(), FilterKind::AsciiHex);
  for (std::string name :
       {"DCTDecode", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode", "RunLengthDecode"}) {
    // A new sink for each name keeps the expected log down to the single message of this pass.
    CaptureSink log;
    auto k = filter_kind_from_name(name);
    ASSERT_FALSE(k);
    ASSERT_NE(k.error().pdf_error(), nullptr);
    EXPECT_EQ(k.error().render(),
              "/Filter /" + name + " is not implemented.  Please contact support.");
    EXPECT_EQ(log.messages(Level::Error),
              std::vector<std::string>{"Unimplemented /Filter /" + name});
  }
  CaptureSink log;
  // The byte 0xff is not valid UTF-8, so the error and the log both show it as U+FFFD, the bytes
  // EF BF BD.
  auto bad = filter_kind_from_name("Foo\xff");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(bad.error().render(), "Bad /Filter /Foo\xef\xbf\xbd");
  EXPECT_EQ(log.messages(Level::Error), std::vector<std::string>{"Bad /Filter /Foo\xef\xbf\xbd"});
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// Damaged data of every kind ends in a result (data or an error), never in a
// loop or a crash, whatever the read size.
TEST(DecoderStack, GarbageAlwaysEnds) {
  std::mt19937 rng(17);
  const std::string z = testing::zlib_compress(kText);
  const std::string lzw = testing::lzw_encode(kText, true);
  struct Kind {
    FilterKind kind;
    DecodeParms parms;
    std::string seed;  // valid data to damage
  };
  // The predictor entries reuse the plain zlib data, whose text was never predictor-encoded, so
  // even undamaged data gives the predictor odd rows.
  const Kind kinds[] = {
      {FilterKind::Flate, {}, z},
      {FilterKind::Flate, {12, 8, 3, 7, true}, z},
      {FilterKind::Flate, {2, 4, 2, 5, true}, z},
      {FilterKind::Lzw, {}, lzw},
      {FilterKind::Lzw, {1, 8, 1, 1, false}, lzw},
      {FilterKind::Ascii85, {}, testing::ascii85_encode(kText)},
      {FilterKind::AsciiHex, {}, testing::hex_encode(kText)},
  };
  logging::CaptureSink quiet(Level::Off);
  for (const Kind& k : kinds) {
    for (int round = 0; round < 300; ++round) {
      std::string data = k.seed;
      const int damage = 1 + static_cast<int>(rng() % 8);
      // The same place may be hit twice and a byte may be replaced by itself, so a round can leave
      // the data as it was; the checks below accept success as well as failure.
      for (int i = 0; i < damage; ++i) data[rng() % data.size()] = static_cast<char>(rng());
      // Every third round also cuts the data to between 0 and size - 1 bytes.
      if (round % 3 == 0) data.resize(rng() % data.size());
      MemorySource src(data);
      DecoderStack stack(src);
      if (!stack.push(k.kind, k.parms)) continue;
      std::array<char, 5> small{};
      std::size_t total = 0;
      for (;;) {
        auto n = stack.top().read(small);
        if (!n || *n == 0) break;
        total += *n;
        // 16 MiB is far more than these short inputs can expand to, so reaching it means the
        // decoder produces output without end.
        ASSERT_LT(total, std::size_t{1} << 24);
      }
    }
  }
}

}  // namespace
}  // namespace corvel::cos
