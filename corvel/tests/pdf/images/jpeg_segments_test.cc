/*
 * Checks the JPEG reading beneath the PDF conversion: the header reader, the splitter that takes a
 * file apart and joins it again, and the EXIF orientation parser. Good input comes from the
 * support writers, while malformed input is built byte by byte or by changing a good block at a
 * known offset. The header reader and the splitter return errors with exact messages. The
 * orientation parser has no error to return: a damaged block yields no value, which
 * rotation_for_orientation turns into 0.
 */
#include "pdf/images/jpeg_segments.h"

#include <gtest/gtest.h>

#include "pdf/images/exif_orientation.h"
#include "support/jpeg_writer.h"

namespace corvel::pdf {
namespace {

using testing::exif_segment;
using testing::tiff_with_entry;
using testing::with_segments;

TEST(JpegHeader, FrameFacts) {
  struct Case {
    testing::JpegSpec spec;
    std::uint8_t components;
    bool adobe;
  };
  // The true flag in the grey and RGB specs does not show up in the frame they produce; among
  // these rows it makes a difference only with four components.
  const Case cases[] = {
      {{40, 30, 1, true, {90}}, 1, false},
      {{40, 30, 3, true, {1, 2, 3}}, 3, false},
      {{40, 30, 4, true, {1, 2, 3, 4}}, 4, true},
      {{40, 30, 4, false, {1, 2, 3, 4}}, 4, false},
  };
  for (const Case& c : cases) {
    auto frame = read_jpeg_header(testing::write_jpeg(c.spec));
    ASSERT_TRUE(frame.has_value()) << frame.error().render();
    EXPECT_EQ(frame->width, 40);
    EXPECT_EQ(frame->height, 30);
    EXPECT_EQ(frame->components, c.components);
    EXPECT_EQ(frame->adobe, c.adobe);
  }
}

// A frame header with the given marker, precision, size and components.
std::string frame(std::uint8_t marker, int precision, int height, int width, int components) {
  // The length is 8 + 3 per component: 2 bytes for itself, 1 for precision, 2 each for height and
  // width, and 1 for the component count. Three components give 17. Height comes before width, as
  // the format demands.
  std::string sof = {'\xFF', static_cast<char>(marker), 0, static_cast<char>(8 + 3 * components),
                     static_cast<char>(precision), static_cast<char>(height >> 8),
                     static_cast<char>(height), static_cast<char>(width >> 8),
                     static_cast<char>(width), static_cast<char>(components)};
  // Three bytes per component: an identifier counted from 1, sampling factors of 1 by 1, and
  // quantization table 0.
  for (int i = 0; i < components; ++i) sof += std::string{static_cast<char>(i + 1), 0x11, 0};
  // The end marker follows at once, with no scan, so the result is enough for the header reader
  // but holds no picture.
  return "\xFF\xD8" + sof + "\xFF\xD9";
}

TEST(JpegHeader, Refusals) {
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  // The marker picks the refusal: C3 is lossless, C5 hierarchical and C9 arithmetic coding, all
  // with an otherwise good frame. In the length rows substr(2) drops the frame's own start marker,
  // so the bad segment sits in front of a good frame and a reader that skipped it would succeed.
  // The segment past the end announces 0x40 = 64 bytes and has 4 after its length.
  const Case cases[] = {
      {"png", "\x89PNG\r\n\x1a\n", "invalid JPEG format: first two bytes are not an SOI marker"},
      {"empty", "", "invalid JPEG format: first two bytes are not an SOI marker"},
      {"end before frame", "\xFF\xD8\xFF\xD9", "end of image encountered before frame"},
      {"scan before frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6), "The JPEG had no info."},
      {"12-bit", frame(0xC1, 12, 8, 8, 3), "unsupported JPEG feature: SamplePrecision(12)"},
      {"two components", frame(0xC0, 8, 8, 8, 2), "unsupported JPEG feature: ComponentCount(2)"},
      {"lossless", frame(0xC3, 8, 8, 8, 3), "unsupported JPEG feature: Lossless"},
      {"hierarchical", frame(0xC5, 8, 8, 8, 3), "unsupported JPEG feature: Hierarchical"},
      {"arithmetic", frame(0xC9, 8, 8, 8, 3), "unsupported JPEG feature: ArithmeticEntropyCoding"},
      {"zero height", frame(0xC0, 8, 0, 8, 3),
       "The JPEG frame is 8 x 0 pixels; width and height must be at least 1."},
      {"zero width", frame(0xC2, 8, 8, 0, 1),
       "The JPEG frame is 0 x 8 pixels; width and height must be at least 1."},
      // A segment length of 0 or 1 is refused on its own, the file going
      // on with a good frame after it.
      {"length 1", std::string("\xFF\xD8\xFF\xE0\0\x01", 6) + frame(0xC0, 8, 8, 8, 3).substr(2),
       "a truncated chunk was read"},
      {"length 0", std::string("\xFF\xD8\xFF\xE0\0\0", 6) + frame(0xC0, 8, 8, 8, 3).substr(2),
       "a truncated chunk was read"},
      {"segment past the end", std::string("\xFF\xD8\xFF\xE0\0\x40JFIF", 10),
       "a truncated chunk was read"},
      {"nothing after the start", "\xFF\xD8", "a truncated chunk was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_jpeg_header(c.file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), c.message);
  }
}

TEST(JpegSegments, SplitAndJoinKeepTheBytes) {
  const std::string jpeg = testing::write_jpeg({});
  auto split = split_jpeg_segments(jpeg);
  ASSERT_TRUE(split.has_value()) << split.error().render();
  // The scan is the last segment, so what follows its header has to be carried along too, or the
  // joined bytes would not equal the input.
  EXPECT_EQ(split->segments.back().marker, 0xDA);
  EXPECT_EQ(join_jpeg_segments(*split), jpeg);

  // Fill bytes and stray bytes between segments are dropped.
  const std::string padded = "\xFF\xD8\xFF\xFF\xFF\xE0" + std::string("\0\x04xy", 4) + "junk" +
                             "\xFF\xD9";
  auto parts = split_jpeg_segments(padded);
  ASSERT_TRUE(parts.has_value());
  // The start marker is not counted as a segment; the two are E0 and the end marker D9. The length
  // 4 includes its own 2 bytes, which leaves xy as contents.
  ASSERT_EQ(parts->segments.size(), 2u);
  EXPECT_EQ(parts->segments[0].contents, "xy");
  EXPECT_EQ(join_jpeg_segments(*parts), "\xFF\xD8\xFF\xE0" + std::string("\0\x04xy", 4) + "\xFF\xD9");

  // The splitter words a bad signature differently from read_jpeg_header, so the two messages are
  // not interchangeable.
  for (const char* bad : {"\x89PNG", ""}) {
    auto r = split_jpeg_segments(bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), "the file signature didn't match the expected signature");
  }
  const std::string short_length = std::string("\xFF\xD8\xFF\xE0\0\x01", 6) + "\xFF\xD9";
  auto too_short = split_jpeg_segments(short_length);
  ASSERT_FALSE(too_short.has_value());
  EXPECT_EQ(too_short.error().render(), "a truncated chunk was read");
  auto cut = split_jpeg_segments(jpeg.substr(0, 30));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().render(), "a truncated chunk was read");
}

TEST(ExifOrientation, BothByteOrdersAndEveryValue) {
  for (bool big : {false, true}) {
    for (std::uint32_t o = 1; o <= 8; ++o) {
      SCOPED_TRACE(std::to_string(o) + (big ? " MM" : " II"));
      EXPECT_EQ(read_exif_orientation(tiff_with_entry(big, 0x0112, 3, 1, o)), o);
      const std::int32_t expected = o == 3 ? 180 : o == 6 ? 90 : o == 8 ? 270 : 0;
      EXPECT_EQ(rotation_for_orientation(o), expected);
    }
    // A LONG fills the whole 4-byte value field while a SHORT uses its first 2 bytes. In
    // big-endian order 6 is 00 00 00 06 as a LONG but 00 06 00 00 as a SHORT, so the type must
    // decide how the field is read.
    EXPECT_EQ(read_exif_orientation(tiff_with_entry(big, 0x0112, 4, 1, 6)), 6u);  // LONG
  }
  // A missing value and one outside 1 to 8 both leave the page unturned.
  EXPECT_EQ(rotation_for_orientation(std::nullopt), 0);
  EXPECT_EQ(rotation_for_orientation(9), 0);
}

TEST(ExifOrientation, HostileBlocksGiveNoValue) {
  std::string good = tiff_with_entry(false, 0x0112, 3, 1, 6);
  std::string huge_count = good;
  // The TIFF header takes 8 bytes, so the directory's entry count is at offsets 8 and 9. The block
  // is 8 + 2 + 12 + 4 = 26 bytes long.
  huge_count[8] = '\xFF';  // 65535 entries in a 26-byte block
  huge_count[9] = '\xFF';
  std::string ifd_far = good;
  // Bytes 4 to 7 hold the directory's offset, low byte first, so this one points to 240.
  ifd_far[4] = '\xF0';  // IFD0 beyond the block
  std::string ifd_wraps = good;
  // Adding the 2 bytes of the entry count to this offset in 32 bits would wrap to 1 and seem to
  // lie inside the block.
  ifd_wraps.replace(4, 4, "\xFF\xFF\xFF\xFF");
  std::string ifd_in_header = good;
  ifd_in_header[4] = 2;
  // Cut to 16 bytes, the block holds 6 of the entry's 12. Three LONG values need 12 bytes and do
  // not fit the 4-byte field, so the field is taken as an offset, here 0xFFFFFFF0, far past the
  // end.
  const struct {
    const char* name;
    std::string tiff;
  } cases[] = {
      {"empty", ""},
      {"bad order mark", "XX*\0\x08\0\0\0"},
      {"cut directory", good.substr(0, 16)},
      {"entry count past the end", huge_count},
      {"directory past the end", ifd_far},
      {"offset wraps", ifd_wraps},
      {"directory inside the header", ifd_in_header},
      {"string type", tiff_with_entry(false, 0x0112, 2, 1, 6)},
      {"zero values", tiff_with_entry(false, 0x0112, 3, 0, 6)},
      {"values out of line past the end", tiff_with_entry(false, 0x0112, 4, 3, 0xFFFFFFF0)},
      {"other tag only", tiff_with_entry(true, 0x0110, 3, 1, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_exif_orientation(c.tiff), std::nullopt);
  }
}

}  // namespace
}  // namespace corvel::pdf
