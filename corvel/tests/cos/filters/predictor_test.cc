/*
 * Undoes PNG and TIFF row prediction and compares the result with rows encoded here. The round
 * trips build random rows, apply the forward filter with png_encode_row or tiff_encode_row and
 * hand the bytes to run, which asks apply_predictor for a decoder and reads it in small and large
 * pieces. Fixed byte strings cover a short last row and unknown row types. The final tests pin
 * which parameters give no predictor, which are refused and what is then logged.
 */
#include "cos/filters/predictor.h"

#include <gtest/gtest.h>

#include <random>

#include "support/filter_test_util.h"
#include "logging/log.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::read_all;

using Bytes = std::vector<unsigned char>;

// Samples are packed with the highest bit first and sample s starts at bit s * bits. Going bit by
// bit lets one loop serve widths from 1 to 16: with 4 bits, sample 1 is bits 4 to 7, the low half
// of byte 0.
unsigned get_sample(const Bytes& row, std::size_t s, unsigned bits) {
  unsigned v = 0;
  for (unsigned b = 0; b < bits; ++b) {
    const std::size_t bit = s * bits + b;
    const unsigned byte = row[bit / 8];
    v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
  }
  return v;
}

// Only the low `bits` bits of v are stored, and the bits of neighbouring samples and of the
// padding keep their values.
void set_sample(Bytes& row, std::size_t s, unsigned bits, unsigned v) {
  for (unsigned b = 0; b < bits; ++b) {
    const std::size_t bit = s * bits + b;
    const unsigned char m = static_cast<unsigned char>(0x80u >> (bit % 8));
    if ((v >> (bits - 1 - b)) & 1u) {
      row[bit / 8] |= m;
    } else {
      row[bit / 8] &= static_cast<unsigned char>(~m);
    }
  }
}

// Picks whichever of left, above and upper left is closest to a + b - c, with ties going to a,
// then b. For a=6, b=12, c=10 the estimate is 8 and the distances are 2, 4 and 2, so a wins. The
// sum is an int because it can be negative or exceed 255.
unsigned char paeth_ref(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Applies the PNG row filter `type` to `row`, the row above being `up`.
Bytes png_encode_row(const Bytes& row, const Bytes& up, unsigned type, std::size_t bpp) {
  Bytes out{static_cast<unsigned char>(type)};
  // Predictions come from the plain rows, as the decoder will have them again by then. Bytes left
  // of the first pixel count as 0, and `up` must be at least as long as `row`.
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = up[i];
    const int c = i >= bpp ? up[i - bpp] : 0;
    int pred = 0;
    if (type == 1) pred = a;
    if (type == 2) pred = b;
    // Added as ints, so 200 and 100 average to 150 instead of wrapping at 256 first.
    if (type == 3) pred = (a + b) / 2;
    if (type == 4) pred = paeth_ref(a, b, c);
    // The difference wraps modulo 256: 3 - 5 is stored as 254, and adding 5 again gives 3.
    out.push_back(static_cast<unsigned char>(row[i] - pred));
  }
  return out;
}

Bytes tiff_encode_row(const Bytes& row, std::size_t samples, unsigned colors, unsigned bits) {
  Bytes out = row;
  const unsigned mask = bits == 16 ? 0xffffu : (1u << bits) - 1;
  // The first `colors` samples have no left neighbour and stay as they are. Differences are taken
  // from `row`, not from the half-encoded `out`, and wrap to the sample width: with 4 bits, 3 - 5
  // becomes 14.
  for (std::size_t s = colors; s < samples; ++s) {
    set_sample(out, s, bits, (get_sample(row, s, bits) - get_sample(row, s - colors, bits)) & mask);
  }
  return out;
}

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Shape {
  std::uint32_t colors, bits, columns;
};
// Some rows do not fill their last byte: 13 one-bit samples leave 3 padding bits, and 3 colors of
// 4 bits over 5 columns leave 4. Pixels of 10 and 12 bits occur too.
const Shape kShapes[] = {{1, 8, 5}, {3, 8, 7}, {3, 16, 4}, {1, 1, 13},
                         {4, 2, 3}, {2, 4, 9}, {3, 4, 5},  {5, 2, 6}};

Result<std::string> run(const DecodeParms& p, const std::string& data, std::size_t piece) {
  MemorySource src(data);
  auto pred = apply_predictor(p, src);
  if (!pred) return std::move(pred).error();
  // A null pointer is a success that means no prediction, so the source is read directly.
  if (!*pred) return read_all(src, piece);
  return read_all(**pred, piece);
}

TEST(PngPredictor, EveryRowTypeWithColorsAndBits) {
  std::mt19937 rng(3);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::to_string(s.colors) + "x" + std::to_string(s.bits));
    // Predictor 12 is used for rows of all five types: the type byte of each row decides how it is
    // decoded, not the predictor number.
    const DecodeParms p{12, s.bits, s.colors, s.columns, true};
    const std::size_t row_bytes = (s.columns * s.colors * s.bits + 7) / 8;
    // Rounded up to whole bytes, so a 12-bit pixel steps back 2 bytes and a 1-bit pixel still
    // steps back 1.
    const std::size_t bpp = (s.colors * s.bits + 7) / 8;
    // The first row is predicted from a row of zeros.
    Bytes up(row_bytes, 0);
    std::string raw, encoded;
    // 15 rows use each of the types 0 to 4 three times.
    for (unsigned r = 0; r < 15; ++r) {
      Bytes row(row_bytes);
      for (auto& b : row) b = static_cast<unsigned char>(rng());
      encoded += as_string(png_encode_row(row, up, r % 5, bpp));
      raw += as_string(row);
      up = row;
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{65536}}) {
      auto out = run(p, encoded, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, raw);
    }
  }
}

TEST(PngPredictor, RowsOfColumnsPlusOneBytes) {
  // Predictor 12 with /Columns 5: rows of a type byte and 5 data bytes; the
  // last row is cut short, completed with zeros and decoded whole (Up adds
  // the row above to the zeros too), as qpdf decodes it.
  const std::string in("\x02\x01\x02\x03\x04\x05\x02\x01\x01\x01\x01\x01\x02\x01", 14);
  EXPECT_EQ(run(DecodeParms{12, 8, 1, 5, true}, in, 64).value(),
            std::string("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06\x03\x03\x04\x05\x06", 15));
  // Without /Columns every row is a type byte and one data byte.
  EXPECT_EQ(
      run(DecodeParms{12, 8, 1, 1, true}, std::string("\x00\x07\x02\x01\x02\xfe", 6), 64).value(),
      std::string("\x07\x08\x06", 3));
}

TEST(PngPredictor, SubAndPaethStepBackWholePixelsRoundedUp) {
  // Three 4-bit samples make a 12-bit pixel: the pixel to the left starts
  // two bytes back, as qpdf and the PNG rules have it.
  const DecodeParms p{15, 4, 3, 2, true};
  // Two 12-bit pixels fill 3 bytes. The third byte adds the first, 0x30 + 0x10 = 0x40, and the
  // second has nothing two bytes back and stays 0x20.
  EXPECT_EQ(run(p, std::string("\x01\x10\x20\x30", 4), 64).value(), "\x10\x20\x40");
  // With zeros above, Paeth picks the left byte 0x10 for the third byte, which gives the same
  // result as Sub.
  EXPECT_EQ(run(p, std::string("\x04\x10\x20\x30", 4), 64).value(), "\x10\x20\x40");
}

// A row of an unknown type passes through unchanged (its type byte dropped)
// and is predicted from by the next row as it stands; one warning per
// stream names the first such row and its type.
TEST(PngPredictor, UnknownRowTypePassesThroughWithOneWarning) {
  const std::string text =
      "PNG predictor: row 2 has type 248, expected 0 (None) to 4 (Paeth); rows of an unknown "
      "type are passed through unchanged";
  // Row 1: Sub; row 2: type 248; row 3: Up; row 4: type 5.
  const std::string in("\x01\x01\x01" "\xf8\x07\x09" "\x02\x01\x01" "\x05\x03\x04", 12);
  for (std::size_t piece : {std::size_t{1}, std::size_t{64}}) {
    SCOPED_TRACE(piece);
    CaptureSink log;
    auto out = run(DecodeParms{10, 8, 1, 2, true}, in, piece);
    ASSERT_TRUE(out) << out.error().render();
    // Sub turns 1 1 into 1 2; 7 9 passes through; Up adds 1 1 to it for 8 10; and 3 4 passes
    // through again without a second warning.
    EXPECT_EQ(*out, std::string("\x01\x02\x07\x09\x08\x0a\x03\x04", 8));
    EXPECT_EQ(log.messages(Level::Warn), std::vector<std::string>{text});
    EXPECT_TRUE(log.messages(Level::Error).empty());
  }
}

TEST(TiffPredictor, DifferencesPerSample) {
  std::mt19937 rng(5);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(std::to_string(s.colors) + "x" + std::to_string(s.bits));
    const DecodeParms p{2, s.bits, s.colors, s.columns, true};
    const std::size_t row_bytes = (s.columns * s.colors * s.bits + 7) / 8;
    std::string raw, encoded;
    // Unlike PNG rows, these carry no type byte and do not depend on the row above, so no previous
    // row is kept.
    for (unsigned r = 0; r < 6; ++r) {
      Bytes row(row_bytes);
      for (auto& b : row) b = static_cast<unsigned char>(rng());
      // Padding bits after the last sample stay as they are.
      encoded +=
          as_string(tiff_encode_row(row, std::size_t{s.columns} * s.colors, s.colors, s.bits));
      raw += as_string(row);
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{65536}}) {
      auto out = run(p, encoded, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, raw);
    }
  }
}

TEST(ApplyPredictor, NoPredictorLeavesTheSource) {
  MemorySource src("x");
  // The width 3 is refused once a predictor is in use, but with predictor 1 the other parameters
  // do not matter.
  for (std::uint32_t bits : {1u, 8u, 16u, 3u}) {
    auto pred = apply_predictor(DecodeParms{1, bits, 1, 1, true}, src);
    ASSERT_TRUE(pred);
    EXPECT_EQ(pred->get(), nullptr);
  }
}

TEST(ApplyPredictor, RefusesUnusableParameters) {
  struct Case {
    DecodeParms p;
    std::string message;
  };
  // The fourth case breaks two rules, and its message shows that /Colors is checked before the row
  // size. That order matters for the arithmetic: the product of these columns, colors and bits
  // would not fit in 64 bits.
  const Case cases[] = {
      {{12, 8, 1, 0, true},
       "Unusable /DecodeParms for a predictor (/Columns must be at least 1): DecodeParms { "
       "predictor: 12, bits_per_component: 8, colors: 1, columns: 0, early_change: true }"},
      {{12, 8, 1, 4294967295u, true},
       "Unusable /DecodeParms for a predictor (a row would exceed 16777216 bytes): DecodeParms { "
       "predictor: 12, bits_per_component: 8, colors: 1, columns: 4294967295, early_change: "
       "true }"},
      {{2, 8, 0, 5, true},
       "Unusable /DecodeParms for a predictor (/Colors must be 1 to 32): DecodeParms { "
       "predictor: 2, bits_per_component: 8, colors: 0, columns: 5, early_change: true }"},
      {{15, 8, 4294967295u, 4294967295u, true},
       "Unusable /DecodeParms for a predictor (/Colors must be 1 to 32): DecodeParms { "
       "predictor: 15, bits_per_component: 8, colors: 4294967295, columns: 4294967295, "
       "early_change: true }"},
      {{12, 3, 1, 5, false},
       "Unusable /DecodeParms for a predictor (/BitsPerComponent must be 1, 2, 4, 8 or 16): "
       "DecodeParms { predictor: 12, bits_per_component: 3, colors: 1, columns: 5, "
       "early_change: false }"},
  };
  for (const Case& c : cases) {
    CaptureSink log;
    MemorySource src("");
    auto pred = apply_predictor(c.p, src);
    ASSERT_FALSE(pred);
    EXPECT_EQ(pred.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(pred.error().render(), c.message);
    // The refusal is logged with the same text that the error carries.
    EXPECT_EQ(log.messages(Level::Error), std::vector<std::string>{c.message});
  }
}

TEST(ApplyPredictor, UnknownPredictorIsUnimplemented) {
  // The other parameters are usable, so the predictor number alone causes the failure. It is
  // reported as unimplemented, with a pdf_error, and not as InvalidData.
  for (std::uint32_t predictor : {0u, 3u, 9u}) {
    CaptureSink log;
    MemorySource src("");
    const DecodeParms p{predictor, 8, 1, 1, true};
    auto pred = apply_predictor(p, src);
    ASSERT_FALSE(pred);
    ASSERT_NE(pred.error().pdf_error(), nullptr);
    EXPECT_EQ(pred.error().render(),
              "/Predictor " + p.debug() + " is not implemented.  Please contact support.");
    EXPECT_EQ(log.messages(Level::Error),
              std::vector<std::string>{"Unimplemented /Predictor " + p.debug()});
  }
}

}  // namespace
}  // namespace corvel::cos
