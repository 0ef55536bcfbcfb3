/*
 * Builds PNG files chunk by chunk and checks how they are read. read_png_chunks verifies the
 * signature, lengths and checksums, and collects the header, the image data and the transparency;
 * the data comes either joined or as spans that gather_image_data later joins inside a buffer.
 * Whether the header's values make sense is a separate question, put to check_png_info. A file can
 * therefore be read without complaint and still have a header that is refused.
 */
#include "pdf/images/png_chunks.h"

#include <gtest/gtest.h>

#include "support/png_chunk_builder.h"

namespace corvel::pdf {
namespace {

using testing::ihdr_data;
using testing::kPngSignature;
using testing::png_chunk;

// Adds the signature and nothing else, so a case that leaves out IHDR or IEND really lacks it.
std::string png(std::string_view chunks) { return std::string(kPngSignature) + std::string(chunks); }

TEST(PngChunks, HeaderAndJoinedImageData) {
  // The image data is split around a text chunk, so joining has to skip what lies between to give
  // abcd. The bytes after IEND must not cause an error.
  const std::string file =
      png(png_chunk("IHDR", ihdr_data(640, 480, 8, 2)) + png_chunk("gAMA", "\0\0\xb1\x8f") +
          png_chunk("IDAT", "ab") + png_chunk("tEXt", "Title\0x") + png_chunk("IDAT", "cd") +
          png_chunk("tRNS", std::string("\0\1\0\2\0\3", 6)) + png_chunk("IEND", "") + "trailing");
  auto r = read_png_chunks(file);
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(r->info, (PngInfo{640, 480, 8, 2, 0, 0, 0}));
  EXPECT_EQ(r->image_data, "abcd");
  EXPECT_EQ(r->transparency, std::string("\0\1\0\2\0\3", 6));

  // Gathered in place, the file's own buffer becomes the joined data; the
  // spans are found without joining.
  auto spans = read_png_chunks(file, false);
  // With false as the second argument image_data stays empty and the spans say where the pieces
  // are, which avoids a second copy of the data.
  ASSERT_TRUE(spans.has_value());
  EXPECT_TRUE(spans->image_data.empty());
  std::string buffer = file;
  gather_image_data(buffer, spans->image_spans);
  EXPECT_EQ(buffer, "abcd");

  // A later header replaces an earlier one; extra header bytes are ignored.
  auto twice = read_png_chunks(png(png_chunk("IHDR", ihdr_data(1, 2, 8, 2)) +
                                   png_chunk("IHDR", ihdr_data(3, 4, 16, 0, 0, 0, 1) + "xx")));
  // Neither missing image data nor a missing IEND is an error at this level.
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(twice->info, (PngInfo{3, 4, 16, 0, 0, 0, 1}));
  EXPECT_TRUE(twice->image_data.empty());
}

TEST(PngChunks, DamagedFilesAreRefusedWithTheirOwnMessage) {
  std::string bad_crc = png(png_chunk("IHDR", ihdr_data(1, 1, 8, 0)) + png_chunk("IDAT", "x"));
  // A chunk ends with its checksum, so flipping one bit of the last byte damages the checksum of
  // IDAT and leaves its data whole.
  bad_crc[bad_crc.size() - 1] ^= 1;
  const std::string whole = png(png_chunk("IHDR", ihdr_data(1, 1, 8, 0)) + png_chunk("IDAT", "xyz"));
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  // Dropping 6 bytes from the end removes the 4-byte checksum and two of the three data bytes. The
  // huge length, 0xFFFFFFF0, must be compared with what remains without overflowing. The short
  // header has 12 of its 13 bytes and is still wrapped as a proper chunk, so the refusal comes
  // from the header itself.
  const Case cases[] = {
      {"jpeg", "\xff\xd8\xff\xe0\0\x10JFIF", "the file signature didn't match the expected signature"},
      {"empty", "", "the file signature didn't match the expected signature"},
      {"bad crc", bad_crc, "the chunk CRC didn't match the expected calculated CRC"},
      {"cut in the data", whole.substr(0, whole.size() - 6), "a truncated chunk was read"},
      {"cut in the length", whole.substr(0, kPngSignature.size() + 3), "a truncated chunk was read"},
      {"huge length", png("\xff\xff\xff\xf0IDAT"), "a truncated chunk was read"},
      {"no header", png(png_chunk("IDAT", "x") + png_chunk("IEND", "")), "Missing IHDR."},
      {"signature only", png(""), "Missing IHDR."},
      {"short header", png(png_chunk("IHDR", ihdr_data(1, 1, 8, 0).substr(0, 12))),
       "Error reading IHDR: failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_png_chunks(c.file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), c.message);
  }
}

TEST(PngChunks, HeaderCheck) {
  struct Case {
    PngInfo info;
    const char* refusal;  // null: accepted
  };
  // The numbers are width, height, bit depth, colour type, compression, filter and interlace.
  // Width and height are tested on both sides of their limit: 0x7FFFFFFF is accepted and
  // 0x80000000 refused. Depth is judged together with colour type: 16 is accepted for type 0 but
  // not for type 3, whose largest is 8.
  const Case cases[] = {
      {{1, 1, 1, 0, 0, 0, 0}, nullptr},
      {{1, 1, 16, 0, 0, 0, 1}, nullptr},
      {{0x7FFFFFFF, 1, 8, 2, 0, 0, 0}, nullptr},
      {{1, 1, 8, 3, 0, 0, 0}, nullptr},
      {{1, 1, 16, 6, 0, 0, 0}, nullptr},
      {{0, 5, 8, 2, 0, 0, 0}, "The PNG image is 0 x 5 pixels; width and height must be 1 to 2147483647."},
      {{1, 0x80000000, 8, 2, 0, 0, 0},
       "The PNG image is 1 x 2147483648 pixels; width and height must be 1 to 2147483647."},
      {{1, 1, 8, 5, 0, 0, 0}, "The PNG image has colour type 5, which is not one of 0, 2, 3, 4 and 6."},
      {{1, 1, 4, 2, 0, 0, 0},
       "The PNG image has colour type 2 with bit depth 4; that colour type allows bit depths 8 and 16."},
      {{1, 1, 16, 3, 0, 0, 0},
       "The PNG image has colour type 3 with bit depth 16; that colour type allows bit depths 1, 2, 4 and 8."},
      {{1, 1, 3, 0, 0, 0, 0},
       "The PNG image has colour type 0 with bit depth 3; that colour type allows bit depths 1, 2, 4, 8 and 16."},
      {{1, 1, 1, 4, 0, 0, 0},
       "The PNG image has colour type 4 with bit depth 1; that colour type allows bit depths 8 and 16."},
      {{1, 1, 8, 0, 1, 0, 0}, "The PNG image has compression method 1; only method 0 is defined."},
      {{1, 1, 8, 0, 0, 1, 0}, "The PNG image has filter method 1; only method 0 is defined."},
      {{1, 1, 8, 0, 0, 0, 2}, "The PNG image has interlace method 2; only methods 0 and 1 are defined."},
  };
  for (const Case& c : cases) {
    Result<void> r = check_png_info(c.info);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error().render();
    } else {
      // This has to be fatal, because a header accepted by mistake has no error to render on the
      // next line.
      ASSERT_FALSE(r.has_value()) << c.refusal;
      EXPECT_EQ(r.error().render(), c.refusal);
      EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
    }
  }
}

}  // namespace
}  // namespace corvel::pdf
