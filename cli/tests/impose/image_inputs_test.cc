// Image inputs: the one-page document of a PNG or JPEG file, read back from
// its PDF file, whose image data lie in the image file, in the spool (a file
// without a name in the temporary folder) or, where that folder takes none,
// in memory; and the program over such inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "impose_job.h"
#include "impose/imposing_run.h"
#include "pdf/images/image_page.h"
#include "pdf/images/jpeg_document.h"
#include "pdf/images/png_document.h"
#include "run_program.h"
#include "support/jpeg_writer.h"
#include "support/png_writer.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;
using testing::read_file;
using testing::TempDir;

struct Image {
  std::string name;
  std::string bytes;
};

// A pass-through PNG, a re-encoded one and a JPEG; then large ones, whose
// data are read from the image file or the spool: a JPEG with an EXIF block
// (which the page leaves out) and fill bytes before its next marker.
std::vector<Image> images() {
  corvel::testing::PngSpec rgb;
  rgb.width = 40;
  rgb.height = 30;
  corvel::testing::PngSpec rgba = rgb;
  rgba.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  corvel::testing::JpegSpec jpeg;
  jpeg.width = 24;
  jpeg.height = 48;
  corvel::testing::PngSpec big_rgb = rgb;
  big_rgb.width = 200;
  big_rgb.height = 150;
  corvel::testing::PngSpec big_rgba = big_rgb;
  big_rgba.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  corvel::testing::JpegSpec photo;
  photo.width = 800;
  photo.height = 600;
  const std::string turned = corvel::testing::exif_segment(
      corvel::testing::tiff_with_entry(false, 0x112, 3, 1, 6));
  return {{"rgb.png", corvel::testing::TestPng(rgb).write()},
          {"rgba.png", corvel::testing::TestPng(rgba).write()},
          {"scan.jpg", corvel::testing::write_jpeg(jpeg)},
          {"big-rgb.png", corvel::testing::TestPng(big_rgb).write()},
          {"big-rgba.png", corvel::testing::TestPng(big_rgba).write()},
          {"photo.jpg",
           corvel::testing::with_segments(corvel::testing::write_jpeg(photo), turned + "\xFF")}};
}

bool is_png(const Image& image) { return image.name.ends_with(".png"); }

// The document with one object added, saved to `to`: its bytes.
std::string saved(corvel::cos::Document& doc, const fs::path& to) {
  doc.add_object(corvel::cos::Object::number(1));
  const auto written = doc.save_as("\n", to);
  EXPECT_TRUE(written.has_value()) << written.error().render();
  return read_file(to);
}

// However its data are kept (in the image file, the spool, memory), the
// document reads back as the image's PDF file written whole, and saves so.
TEST(ImageInputs, ReadBackAsTheImagesPdfFile) {
  TempDir dir;
  const fs::path folder = dir.path() / "tmp";
  fs::create_directory(folder);
  for (const Image& image : images()) {
    SCOPED_TRACE(image.name);
    const fs::path path = dir.path() / image.name;
    dir.write(image.name, image.bytes);
    const auto pdf = corvel::pdf::image_pdf_bytes(is_png(image)
                                                      ? corvel::pdf::png_document(image.bytes)
                                                      : corvel::pdf::jpeg_document(image.bytes));
    ASSERT_TRUE(pdf.has_value());
    std::string first;
    for (const fs::path& spool : {folder, dir.path() / "nothere"}) {
      auto doc = image_input_document(path, is_png(image), spool);
      ASSERT_TRUE(doc.has_value()) << doc.error().render();
      EXPECT_TRUE(fs::is_empty(folder)) << "the spool has no name";
      EXPECT_EQ(doc->path(), path);
      const std::string bytes = saved(*doc, dir.path() / (image.name + ".pdf"));
      fs::remove(dir.path() / (image.name + ".pdf"));
      EXPECT_EQ(bytes.substr(0, pdf->size()), *pdf);
      EXPECT_GT(bytes.size(), pdf->size());
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first);
    }
  }
}

TEST(ImageInputs, ConversionFailuresComeBackNamingTheFile) {
  TempDir dir;
  dir.write("x.png", "not a PNG");
  auto doc = image_input_document(dir.path() / "x.png", true, dir.path());
  ASSERT_FALSE(doc.has_value());
  EXPECT_NE(doc.error().render().find("the file signature didn't match the expected signature"),
            std::string::npos)
      << doc.error().render();
}

// A named pipe under an image's name (put there after the program found a
// file) is refused at once, not waited on for a writer that never comes.
TEST(ImageInputs, ANamedPipeUnderAnImagesNameIsRefusedAtOnce) {
  TempDir dir;
  const fs::path pipe = dir.path() / "scan.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto doc = image_input_document(pipe, false, dir.path());
  ASSERT_FALSE(doc.has_value());
  EXPECT_NE(doc.error().render().find("is not a regular file"), std::string::npos)
      << doc.error().render();
}

// The program leaves nothing in its temporary folder after image inputs.
TEST(ImageInputs, ProgramLeavesNothingInTheTemporaryFolder) {
  Job job;
  job.dir.write("steps.json", R"([{"kind": "Rotate", "degrees": 90, "pageRange": ""}])");
  for (const Image& image : images()) {
    SCOPED_TRACE(image.name);
    job.dir.write(image.name, image.bytes);
    auto run = job.impose({"-j", "steps.json", image.name, "-o", "out.pdf"},
                          {"TAVELKIN_LOG_LEVEL=debug"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ((run.out + run.err).find("held in memory"), std::string::npos) << run.out;
    EXPECT_EQ(job.checked_pages("out.pdf").size(), 1u);
    EXPECT_TRUE(job.tmp_is_empty());
    fs::remove(job.dir.path() / "out.pdf");
  }
}

}  // namespace
}  // namespace cli
