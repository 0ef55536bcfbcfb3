/*
 * Turns generated JPEG data into PDFs and checks the result with outside tools. The path is
 * write_jpeg, with_segments where EXIF is wanted, then convert, which saves the PDF for pdfimages,
 * pdfinfo, qpdf and the renderer to read. What is embedded must be the input bytes, less any EXIF
 * blocks, and the orientation found in those blocks must show up as page rotation. Refused inputs
 * skip the tools and are compared by message.
 */
#include "pdf/images/jpeg_document.h"

#include <gtest/gtest.h>

#include "pdf/images/image_page.h"
#include "pdf/images/jpeg_segments.h"
#include "support/image_oracles.h"
#include "support/jpeg_writer.h"

namespace corvel::pdf {
namespace {

using testing::exif_segment;
using testing::JpegSpec;
using testing::tiff_with_entry;
using testing::with_segments;

// A failed conversion is recorded and the run goes on with empty bytes, because the fatal ASSERT
// macros cannot be used in a function that returns a value. The check text stays empty when the
// written PDF passes.
std::filesystem::path convert(const std::string& jpeg, const std::string& name) {
  auto pdf = image_pdf_bytes(jpeg_document(jpeg));
  EXPECT_TRUE(pdf.has_value()) << pdf.error().render();
  std::string check;
  auto path = testing::write_checked_pdf(pdf.value_or(""), "jpeg2pdf", name, check);
  EXPECT_EQ(check, "");
  return path;
}

// The bytes of the page's image as pdfimages -j extracts a DCT image.
std::string extracted_jpeg(const std::filesystem::path& pdf) {
  // pdfimages appends a number and an extension to the prefix, so the first image is found under
  // -000.jpg. The prefix comes from the PDF's own name, which keeps the outputs of different cases
  // apart.
  const auto prefix = pdf.parent_path() / (pdf.stem().string() + "-img");
  testing::run_tool("pdfimages -j " + testing::quoted(pdf) + " " + testing::quoted(prefix));
  return testing::read_file(prefix.string() + "-000.jpg");
}

std::string page_rotation(const std::filesystem::path& pdf) {
  const std::string info = testing::run_tool("pdfinfo " + testing::quoted(pdf)).output;
  const std::size_t at = info.find("Page rot:");
  // The question mark matches no expected rotation, so output without the line fails the
  // comparison.
  if (at == std::string::npos) return "?";
  // The label is 9 characters long; the value runs from there to the end of the line, and its
  // padding is removed afterwards.
  std::string rest = info.substr(at + 9, info.find('\n', at) - at - 9);
  rest.erase(0, rest.find_first_not_of(' '));
  return rest;
}

// Grey, RGB and CMYK with and without the Adobe segment: the colour space,
// the bytes of the image, and a red square that renders red (Adobe CMYK is
// stored inverted and needs its /Decode).
TEST(JpegToPdf, ColourSpacesAndColours) {
  struct Case {
    const char* name;
    JpegSpec spec;
    const char* color;
    std::array<int, 3> rgb;
  };
  // Both CMYK rows mean the same red, no cyan, full magenta and yellow, no black. The plain file
  // stores it as 0 255 255 0 and the Adobe one inverted, as 255 0 0 255.
  const Case cases[] = {
      {"grey", {32, 16, 1, true, {128}}, "gray", {128, 128, 128}},
      {"rgb red", {32, 16, 3, true, {255, 0, 0}}, "rgb", {255, 0, 0}},
      {"adobe cmyk red", {32, 16, 4, true, {255, 0, 0, 255}}, "cmyk", {255, 0, 0}},
      {"plain cmyk red", {32, 16, 4, false, {0, 255, 255, 0}}, "cmyk", {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpeg = testing::write_jpeg(c.spec);
    const auto pdf = convert(jpeg, c.name);
    const auto rows = testing::pdfimages_list(pdf);
    ASSERT_EQ(rows.size(), 1u);
    // In the pdfimages listing, columns 3 and 4 are width and height, 5 is the colour space and 8
    // the encoding.
    EXPECT_EQ(rows[0][3], "32");
    EXPECT_EQ(rows[0][4], "16");
    EXPECT_EQ(rows[0][5], c.color);
    EXPECT_EQ(rows[0][8], "jpeg");
    EXPECT_EQ(extracted_jpeg(pdf), jpeg);  // no EXIF: byte for byte
    const testing::Raster page = testing::render_page(pdf);
    ASSERT_EQ(page.width, 32);
    const auto got = page.at(16, 8);
    // JPEG is lossy and the renderer converts CMYK, so the centre pixel is compared with a
    // tolerance. An uninverted image would be far outside it.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.rgb[i], 40) << i;
    EXPECT_EQ(page_rotation(pdf), "0");
  }
}

// Orientations 1 to 8 in both byte orders: 6, 3 and 8 turn the page, the
// others leave it; the image is the input without its EXIF blocks.
TEST(JpegToPdf, ExifOrientationTurnsThePage) {
  const std::string plain = testing::write_jpeg(JpegSpec{});
  for (bool big : {false, true}) {
    for (std::uint32_t o = 1; o <= 8; ++o) {
      SCOPED_TRACE(std::to_string(o) + (big ? " MM" : " II"));
      const std::string jpeg =
          with_segments(plain, exif_segment(tiff_with_entry(big, 0x0112, 3, 1, o)));
      const auto pdf = convert(jpeg, "orientation" + std::to_string(o) + (big ? "mm" : "ii"));
      // Orientations 2, 4, 5 and 7 include a mirroring, which a page's /Rotate cannot express.
      const char* expected = o == 6 ? "90" : o == 3 ? "180" : o == 8 ? "270" : "0";
      EXPECT_EQ(page_rotation(pdf), expected);
      EXPECT_EQ(extracted_jpeg(pdf), plain);
    }
  }
}

TEST(JpegToPdf, TwoExifBlocksAndDamagedOnes) {
  const std::string plain = testing::write_jpeg(JpegSpec{});
  // XMP shares the APP1 marker with EXIF, so only the contents tell them apart. The length 0x0B
  // counts its own 2 bytes and the 9 characters of text; the explicit size keeps the leading zero
  // byte.
  const std::string xmp = "\xFF\xE1" + std::string("\0\x0Bhttp://ns", 11);
  struct Case {
    const char* name;
    std::string segments;
    const char* rotation;
    std::string image;  // what must remain besides the plain file's bytes
  };
  // With orientation 8 before 6 the page turns by 270, the answer of the first block. The block
  // cut to 12 bytes ends after the 8-byte header, the entry count and the tag, so it has no value
  // to give. Damaged EXIF blocks turn nothing but are still removed.
  const Case cases[] = {
      {"first decides, both go",
       exif_segment(tiff_with_entry(false, 0x0112, 3, 1, 8)) +
           exif_segment(tiff_with_entry(false, 0x0112, 3, 1, 6)),
       "270", ""},
      {"cut short", exif_segment(tiff_with_entry(true, 0x0112, 3, 1, 6).substr(0, 12)), "0", ""},
      {"garbage", exif_segment("not a tiff at all"), "0", ""},
      {"xmp stays", xmp + exif_segment(tiff_with_entry(false, 0x0112, 3, 1, 3)), "180", xmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index makes the output name unique, since the case names contain spaces and
    // commas.
    const auto pdf = convert(with_segments(plain, c.segments), "exif" + std::to_string(&c - cases));
    EXPECT_EQ(page_rotation(pdf), c.rotation);
    EXPECT_EQ(extracted_jpeg(pdf), with_segments(plain, c.image));
  }
}

TEST(JpegToPdf, PageLayout) {
  const std::string jpeg = testing::write_jpeg(JpegSpec{640, 480, 3, true, {1, 2, 3}});
  const auto pdf = convert(with_segments(jpeg, exif_segment(tiff_with_entry(false, 0x0112, 3, 1, 6))),
                           "layout");
  const auto show = [&](int n, const char* how) {
    return testing::run_tool("qpdf --show-object=" + std::to_string(n) + " " + how + " " +
                             testing::quoted(pdf))
        .output;
  };
  // The /MediaBox keeps the unturned 640 by 480, and the turn is left to /Rotate alone. Swapping
  // the sides as well would apply the orientation twice.
  EXPECT_EQ(show(4, ""),
            "<< /Contents 6 0 R /MediaBox [ 0 0 640 480 ] /Parent 3 0 R /Resources << /XObject << "
            "/JPEG 5 0 R >> >> /Rotate 90 /Type /Page >>\n");
  // An image fills a unit square in PDF, so the matrix scales it to the whole page.
  EXPECT_EQ(show(6, "--filtered-stream-data"), "640 0 0 480 0 0 cm /JPEG Do");
  const std::string image = show(5, "");
  EXPECT_NE(image.find("/ColorSpace /DeviceRGB"), std::string::npos) << image;
  EXPECT_EQ(image.find("/Decode "), std::string::npos) << image;
}

TEST(JpegToPdf, Refusals) {
  std::string frame12 = testing::write_jpeg(JpegSpec{});
  const std::size_t sof = frame12.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // The marker and the segment length take 2 bytes each, so the sample precision is the byte at
  // offset 4.
  frame12[sof + 4] = 12;
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"png", "\x89PNG\r\n\x1a\n", "invalid JPEG format: first two bytes are not an SOI marker"},
      {"12-bit", frame12, "unsupported JPEG feature: SamplePrecision(12)"},
      {"end before frame", "\xFF\xD8\xFF\xD9", "end of image encountered before frame"},
      {"short length", std::string("\xFF\xD8\xFF\xE1\0\x01", 6), "a truncated chunk was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = image_pdf_bytes(jpeg_document(c.file));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), c.message);
  }
}

}  // namespace
}  // namespace corvel::pdf
