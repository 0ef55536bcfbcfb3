// Any number of inputs: a Merge of more PDF, PNG and JPEG files than the
// open-file limit allows at once writes the same bytes as one without a
// limit, and image data kept as the image file has them are read from that
// file, not copied into the temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "impose_job.h"
#include "support/jpeg_writer.h"
#include "support/png_writer.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;
using testing::read_file;

// Lowers the process's soft limit of open files for as long as it lives;
// the program run meanwhile inherits it.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &before_), 0);
    struct rlimit lowered = before_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  struct rlimit before_ {};
};

// A photo of its own colour, large enough that its data are not kept with
// the syntax of its page.
std::string photo(int i) {
  corvel::testing::JpegSpec spec;
  spec.width = 800;
  spec.height = 600;
  spec.colour = {(40 * i) % 256, (90 + 7 * i) % 256, 200};
  return corvel::testing::write_jpeg(spec);
}

// An RGB image (its compressed data kept) or an RGBA one (compressed anew).
std::string png(int i, bool alpha) {
  corvel::testing::PngSpec spec;
  spec.width = 200 + static_cast<std::uint32_t>(i % 7);
  spec.height = 150;
  spec.color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  return corvel::testing::TestPng(spec).write();
}

TEST(ManyInputs, MergeUnderALowOpenFileLimitWritesTheSameBytes) {
  Job job;
  job.dir.write("merge.json", R"([{"kind": "Merge"}])");
  std::vector<std::string> args = {"-j", "merge.json"};
  constexpr int kBooks = 200;
  constexpr int kImages = 30;
  for (int i = 0; i < kBooks; ++i) {
    const std::string name = "b" + std::to_string(1000 + i) + ".pdf";
    job.dir.write(name, ops::testing::labelled_book(1, "/MediaBox [0 0 300 500]", "",
                                                    static_cast<std::uint64_t>(i)));
    args.push_back(name);
  }
  for (int i = 0; i < kImages; ++i) {
    const std::string n = std::to_string(100 + i);
    job.dir.write("p" + n + ".jpg", photo(i));
    job.dir.write("k" + n + ".png", png(i, false));
    job.dir.write("a" + n + ".png", png(i, true));
    args.insert(args.end(), {"p" + n + ".jpg", "k" + n + ".png", "a" + n + ".png"});
  }
  std::vector<std::string> free_args = args;
  free_args.insert(free_args.end(), {"-o", "free.pdf"});
  auto free = job.impose(free_args);
  ASSERT_EQ(free.status, 0) << free.err;
  {
    const OpenFileLimit limit(64);
    std::vector<std::string> low_args = args;
    low_args.insert(low_args.end(), {"-o", "low.pdf"});
    auto low = job.impose(low_args);
    ASSERT_EQ(low.status, 0) << low.err;
  }
  EXPECT_EQ(read_file(job.dir.path() / "low.pdf"), read_file(job.dir.path() / "free.pdf"));
  const std::vector<std::string> pages = job.checked_pages("low.pdf");
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kBooks + 3 * kImages));
  for (int i = 0; i < kBooks; ++i) {
    EXPECT_EQ(pages[static_cast<std::size_t>(i)], "Page " + std::to_string(i + 1));
  }
  // Every photo goes into the output byte for byte.
  const std::string out = read_file(job.dir.path() / "low.pdf");
  for (int i = 0; i < kImages; ++i) EXPECT_NE(out.find(photo(i)), std::string::npos) << i;
  EXPECT_TRUE(job.tmp_is_empty());
}

// Which image data stay in the image file and which go into the temporary
// folder, as the debug log tells for each input.
TEST(ManyInputs, ImageDataKeptAsTheFileHasThemAreReadFromIt) {
  struct Case {
    std::string name;
    std::string bytes;
    bool from_file;
  };
  const std::vector<Case> cases{
      {"photo.jpg", photo(3), true},
      // Without its EXIF block and the fill byte before the next marker:
      // the rest of the file, in two pieces.
      {"turned.jpg",
       corvel::testing::with_segments(
           photo(4),
           corvel::testing::exif_segment(corvel::testing::tiff_with_entry(true, 0x112, 3, 1, 8)) +
               "\xFF"),
       true},
      {"kept.png", png(1, false), true},
      {"alpha.png", png(1, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.dir.write("merge.json", R"([{"kind": "Merge"}])");
    job.dir.write(c.name, c.bytes);
    job.book("book.pdf", 1);
    auto run = job.impose({"-j", "merge.json", "book.pdf", c.name, "-o", "out.pdf"},
                          {"TAVELKIN_LOG_LEVEL=debug"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = c.name + " as a page: ";
    const auto at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string told = run.out.substr(at, run.out.find('\n', at) - at);
    if (c.from_file) {
      EXPECT_EQ(told.find(line + "0 bytes"), std::string::npos) << told;
      EXPECT_NE(told.find(" 0 in the temporary folder"), std::string::npos) << told;
    } else {
      EXPECT_NE(told.find(line + "0 bytes"), std::string::npos) << told;
      EXPECT_EQ(told.find(" 0 in the temporary folder"), std::string::npos) << told;
    }
    EXPECT_EQ(job.checked_pages("out.pdf").size(), 2u);
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

}  // namespace
}  // namespace cli
