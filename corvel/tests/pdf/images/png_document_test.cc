#include "pdf/images/png_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "pdf/images/image_page.h"
#include "support/image_oracles.h"
#include "support/png_chunk_builder.h"
#include "support/png_writer.h"

namespace corvel::pdf {
namespace {

using testing::describe;
using testing::PngSpec;
using testing::TestPng;

std::filesystem::path convert_png(const std::string& png, const std::string& name) {
  auto pdf = image_pdf_bytes(png_document(png));
  EXPECT_TRUE(pdf.has_value()) << pdf.error().render();
  std::string check;
  auto path = testing::write_checked_pdf(pdf.value_or(""), "png2pdf", name, check);
  EXPECT_EQ(check, "");
  return path;
}

bool passes_through(const PngSpec& s) {
  return (s.color_type == PNG_COLOR_TYPE_GRAY || s.color_type == PNG_COLOR_TYPE_RGB) &&
         !s.interlaced;
}

// A kind's name as a test name: "type 2 depth 8 tRNS" as type_2_depth_8_tRNS.
std::string kind_name(const PngSpec& spec) {
  std::string name = describe(spec);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

class EveryKindOfPng : public ::testing::TestWithParam<PngSpec> {};

// Every colour type and bit depth, interlaced or not, with or without a
// transparency chunk, one test each: the image pdfimages lists, and the page
// pdftoppm renders, pixel for pixel the image composited on white.
TEST_P(EveryKindOfPng, ShowsItsPixels) {
  const PngSpec& spec = GetParam();
  const TestPng image(spec);
  const auto pdf = convert_png(image.write(), "kind_" + kind_name(spec));

  const bool colour = spec.color_type & PNG_COLOR_MASK_COLOR;
  const bool soft_mask =
      (spec.color_type & PNG_COLOR_MASK_ALPHA) || (spec.transparency && !passes_through(spec));
  const auto rows = testing::pdfimages_list(pdf);
  ASSERT_EQ(rows.size(), soft_mask ? 2u : 1u);
  const auto& img = rows[0];
  ASSERT_GE(img.size(), 9u);
  EXPECT_EQ(img[2], "image");
  EXPECT_EQ(img[3], std::to_string(spec.width));
  EXPECT_EQ(img[4], std::to_string(spec.height));
  EXPECT_EQ(img[5], colour ? "rgb" : "gray");
  EXPECT_EQ(img[7], passes_through(spec) ? std::to_string(spec.bit_depth) : "8");
  if (soft_mask) {
    EXPECT_EQ(rows[1][2], "smask");
    EXPECT_EQ(rows[1][5], "gray");
  }

  // Poppler compares a 16-bit colour key with samples it has cut to 8
  // bits, so it never matches; MuPDF applies the key as the PDF format
  // defines it.
  const bool wide_key = passes_through(spec) && spec.transparency && spec.bit_depth == 16;
  const testing::Raster page = testing::render_page(
      pdf, wide_key ? testing::Renderer::Mupdf : testing::Renderer::Poppler);
  ASSERT_EQ(page.width, static_cast<int>(spec.width));
  ASSERT_EQ(page.height, static_cast<int>(spec.height));
  int wrong = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const auto got = page.at(x, y);
      const auto want = image.expected_rgb(static_cast<std::uint32_t>(x),
                                           static_cast<std::uint32_t>(y));
      for (int c = 0; c < 3; ++c) {
        // Rendering rounds alpha blending and 16-bit samples its own way.
        if (std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]) > 2 &&
            wrong++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": "
                        << got[static_cast<std::size_t>(c)] << " for "
                        << want[static_cast<std::size_t>(c)];
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PngToPdf, EveryKindOfPng, ::testing::ValuesIn(testing::every_png_kind()),
                         [](const auto& kind) { return kind_name(kind.param); });

std::string shown_object(const std::filesystem::path& pdf, int number, const char* how) {
  return testing::run_tool("qpdf --show-object=" + std::to_string(number) + " " + how + " " +
                           testing::quoted(pdf))
      .output;
}

// Pass-through: the image's data is the joined IDAT data, byte for byte,
// read with the PNG predictor; the page is the image's size.
TEST(PngToPdf, PassThroughKeepsTheImageData) {
  PngSpec spec;
  spec.width = 640;
  spec.height = 480;
  const std::string png = TestPng(spec).write();
  const auto pdf = convert_png(png, "passthrough");
  auto chunks = read_png_chunks(png);
  ASSERT_TRUE(chunks.has_value());
  // Objects 1 to 4 are the new document's; 5 is the image, 6 the content.
  EXPECT_EQ(shown_object(pdf, 5, "--raw-stream-data"), chunks->image_data);
  EXPECT_EQ(shown_object(pdf, 5, ""),
            "Object is stream.  Dictionary:\n<< /BitsPerComponent 8 /ColorSpace /DeviceRGB /DecodeParms << /BitsPerComponent 8 "
            "/Colors 3 /Columns 640 /Predictor 10 >> /Filter /FlateDecode /Height 480 /Length " +
                std::to_string(chunks->image_data.size()) +
                " /Subtype /Image /Type /XObject /Width 640 >>\n");
  EXPECT_EQ(shown_object(pdf, 6, "--filtered-stream-data"), "640 0 0 480 0 0 cm /PNG Do");
  const auto info = testing::run_tool("pdfinfo -box -f 1 -l 1 " + testing::quoted(pdf)).output;
  EXPECT_NE(info.find("MediaBox:      0.00     0.00   640.00   480.00"), std::string::npos)
      << info;
}

// A grey or RGB colour key on the pass-through route becomes /Mask at the
// image's bit depth (the pixel test above shows it renders).
TEST(PngToPdf, ColourKeyBecomesAMask) {
  PngSpec spec;
  spec.color_type = PNG_COLOR_TYPE_GRAY;
  spec.bit_depth = 4;
  spec.transparency = true;
  const TestPng image(spec);
  const auto pdf = convert_png(image.write(), "colourkey");
  const std::string key = std::to_string(image.key()[0]);
  EXPECT_NE(shown_object(pdf, 5, "").find("/Mask [ " + key + " " + key + " ]"), std::string::npos)
      << shown_object(pdf, 5, "");
}

TEST(PngToPdf, RefusalsWithTheirOwnWords) {
  using testing::ihdr_data;
  using testing::png_chunk;
  const std::string sig(testing::kPngSignature);
  std::string good = TestPng(PngSpec{}).write();
  std::string bad_crc = good;
  bad_crc[30] ^= 0x40;  // inside the header's CRC-covered bytes
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0", "the file signature didn't match the expected signature"},
      {"bad crc", bad_crc, "the chunk CRC didn't match the expected calculated CRC"},
      {"truncated", good.substr(0, good.size() - 20), "a truncated chunk was read"},
      {"no header", sig + png_chunk("IDAT", "x") + png_chunk("IEND", ""), "Missing IHDR."},
      {"short header", sig + png_chunk("IHDR", ihdr_data(1, 1, 8, 2).substr(0, 10)),
       "Error reading IHDR: failed to fill whole buffer"},
      {"depth not allowed", sig + png_chunk("IHDR", ihdr_data(4, 4, 4, 2)) + png_chunk("IDAT", "x"),
       "The PNG image has colour type 2 with bit depth 4; that colour type allows bit depths 8 and 16."},
      {"filter method", sig + png_chunk("IHDR", ihdr_data(4, 4, 8, 0, 0, 1)) + png_chunk("IDAT", "x"),
       "The PNG image has filter method 1; only method 0 is defined."},
      {"no image data", sig + png_chunk("IHDR", ihdr_data(4, 4, 8, 2)) + png_chunk("IEND", ""),
       "No image data."},
      {"damaged data, re-encode route",
       sig + png_chunk("IHDR", ihdr_data(4, 4, 8, 6)) + png_chunk("IDAT", "not zlib") +
           png_chunk("IEND", ""),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = image_pdf_bytes(png_document(c.file));
    ASSERT_FALSE(r.has_value());
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().render(), c.message);
    }
  }
}

}  // namespace
}  // namespace corvel::pdf
