/*
 * Writes small PNG files with the test writer, decodes them and compares the samples with the
 * pixels the writer expects. The re-encoder then gets the same files, and its output is inflated
 * and un-filtered by hand and held against the decoder's samples, so the second test relies on
 * what the first one checks. The remaining tests cover failures: a decoded size over the limit,
 * image data cut short, and input that is no PNG. Results are tested for a value before use, since
 * a failed one holds only an error.
 */
#include "pdf/images/png_decode.h"

#include <gtest/gtest.h>

#include "pdf/images/png_reencode.h"
#include "support/png_chunk_builder.h"
#include "support/png_writer.h"

namespace corvel::pdf {
namespace {

using testing::describe;
using testing::every_png_kind;
using testing::TestPng;

// What the decoder must give for each kind: 8-bit samples in the PNG's
// channel order, an alpha channel where there is alpha or a tRNS chunk.
TEST(PngDecode, EveryKindComesOutAsEightBitSamples) {
  for (const testing::PngSpec& spec : every_png_kind()) {
    SCOPED_TRACE(describe(spec));
    const TestPng image(spec);
    const std::string file = image.write();
    auto decoder = PngDecoder::open(file);
    ASSERT_TRUE(decoder.has_value()) << decoder.error().render();
    const bool colour = spec.color_type & PNG_COLOR_MASK_COLOR;
    const bool alpha = (spec.color_type & PNG_COLOR_MASK_ALPHA) || spec.transparency;
    // A palette image counts as colour, because its type includes the colour bit: with a tRNS
    // chunk it has 3 + 1 = 4 channels, while plain grey has 1.
    const std::uint32_t channels = (colour ? 3u : 1u) + (alpha ? 1u : 0u);
    EXPECT_EQ(decoder->channels(), channels);
    auto samples = decode_png(file);
    ASSERT_TRUE(samples.has_value()) << samples.error().render();
    ASSERT_EQ(samples->size(), std::size_t{spec.width} * spec.height * channels);
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      for (std::uint32_t x = 0; x < spec.width; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(samples->data()) +
                        (std::size_t{y} * spec.width + x) * channels;
        const int a = alpha ? p[channels - 1] : 255;
        // Grey repeats sample 0 for the three colours. With grey plus alpha, p[1] is already the
        // alpha and must not be read as green.
        std::array<int, 3> rgb{p[0], p[colour ? 1 : 0], p[colour ? 2 : 0]};
        // Composites on white, with 127 added to round to the nearest value: v = 100 and a = 128
        // give (12800 + 32385 + 127) / 255 = 177. At a = 255 the sample stays as it is.
        for (int& v : rgb) v = (v * a + 255 * (255 - a) + 127) / 255;
        ASSERT_EQ(rgb, image.expected_rgb(x, y)) << x << "," << y;
      }
    }
  }
}

// The re-encoded image data, inflated and un-filtered, is the decoded colour
// plane; the alpha plane, inflated, is the decoded alpha channel.
TEST(PngDecode, ReencodeSplitsByTheDecodedChannels) {
  for (const testing::PngSpec& spec : every_png_kind()) {
    SCOPED_TRACE(describe(spec));
    const std::string file = TestPng(spec).write();
    auto samples = decode_png(file);
    ASSERT_TRUE(samples.has_value());
    auto out = reencode_png(file);
    ASSERT_TRUE(out.has_value()) << out.error().render();
    const std::size_t pixels = std::size_t{spec.width} * spec.height;
    const std::size_t channels = samples->size() / pixels;
    const std::size_t colours = out->components;
    EXPECT_EQ(colours, spec.color_type & PNG_COLOR_MASK_COLOR ? 3u : 1u);
    EXPECT_EQ(out->info, (PngInfo{spec.width, spec.height, 8,
                                  static_cast<std::uint8_t>(colours == 3 ? 2 : 0), 0, 0, 0}));
    std::string colour_plane, alpha_plane;
    for (std::size_t i = 0; i < pixels; ++i) {
      colour_plane.append(*samples, i * channels, colours);
      if (channels > colours) alpha_plane.push_back((*samples)[i * channels + colours]);
    }
    if (alpha_plane.empty()) {
      EXPECT_EQ(out->alpha, "");
    } else {
      EXPECT_EQ(testing::inflate_known(out->alpha, pixels), alpha_plane);
    }
    const std::size_t row = spec.width * colours;
    // Each row carries one filter byte in front of its samples: 13 RGB pixels make 39 + 1 = 40
    // bytes, and 7 such rows 280.
    const std::string filtered = testing::inflate_known(out->image_data, (row + 1) * spec.height);
    ASSERT_EQ(filtered.size(), (row + 1) * spec.height);
    std::string unfiltered;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
      ASSERT_EQ(filtered[y * (row + 1)], '\x01');  // Sub
      for (std::size_t i = 0; i < row; ++i) {
        // Sub adds the byte one pixel back in the same row. The first pixel takes 0 instead, as
        // the string would otherwise supply the end of the row above.
        const char left = i < colours ? 0 : unfiltered[unfiltered.size() - colours];
        unfiltered.push_back(static_cast<char>(filtered[y * (row + 1) + 1 + i] + left));
      }
    }
    EXPECT_EQ(unfiltered, colour_plane);
  }
}

// The limit is inclusive: 364 bytes pass at 364 and fail at 363.
TEST(PngDecode, SizeIsCappedBeforeDecoding) {
  testing::PngSpec spec;
  spec.color_type = PNG_COLOR_TYPE_PALETTE;
  spec.transparency = true;  // decodes to RGBA: 13 x 7 x 4 = 364 bytes
  const std::string file = TestPng(spec).write();
  EXPECT_TRUE(PngDecoder::open(file, 364).has_value());
  auto r = PngDecoder::open(file, 363);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            "The PNG image of 13 x 7 pixels would take 364 bytes decoded; at most 363 are accepted.");

  // A header of 1000000 x 1000000 RGBA asks for 4 TB: refused at once.
  std::string huge = std::string(testing::kPngSignature) +
                     testing::png_chunk("IHDR", testing::ihdr_data(1000000, 1000000, 8, 6)) +
                     testing::png_chunk("IDAT", "x") + testing::png_chunk("IEND", "");
  // The IDAT data is not a zlib stream, so an error that names the limit shows that the size was
  // checked before inflating.
  auto big = decode_png(huge);
  ASSERT_FALSE(big.has_value());
  EXPECT_NE(big.error().render().find("at most 1073741824 are accepted"), std::string::npos)
      << big.error().render();
}

TEST(PngDecode, DamagedDataFailsWithTheDecodersMessage) {
  std::string file = TestPng(testing::PngSpec{}).write();
  // Cut inside the image data: the decoder runs out of bytes.
  auto cut = decode_png(std::string_view(file).substr(0, file.size() / 2));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().kind(), ErrorKind::InvalidData);
  // Six bytes are fewer than the eight of a PNG signature.
  auto not_png = decode_png("GIF89a");
  ASSERT_FALSE(not_png.has_value());
  EXPECT_FALSE(not_png.error().render().empty());
}

}  // namespace
}  // namespace corvel::pdf
