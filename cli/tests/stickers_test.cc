// The sticker preparation and the outside converter driver, with fake
// converters that log what they were given.
#include "stickers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "png_converter.h"
#include "run_program.h"
#include "support/fake_converter.h"
#include "support/sticker_pdf.h"
#include "support/sticker_png.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_fake_converter;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A black 2 x 2 sticker.
std::string black_square_png() { return ops::test::sticker_png({"##", "##"}); }

// Sets the fake's environment for one test and clears it afterwards.
class FakeEnv {
 public:
  // The variables are set in the test's own process, and the converters it starts inherit them.
  // The log and the image lie in `dir`, so `dir` must be declared before this object and outlive
  // it.
  explicit FakeEnv(const TempDir& dir) : log_(dir.path() / "fake.log") {
    const fs::path png = dir.write("fake.png", black_square_png());
    setenv("FAKE_LOG", log_.c_str(), 1);
    setenv("FAKE_PNG", png.c_str(), 1);
  }
  // Clears the variables that tests set themselves too, so they need no cleanup of their own, even
  // when an ASSERT leaves the test early.
  ~FakeEnv() {
    for (const char* v :
         {"FAKE_LOG", "FAKE_PNG", "FAKE_STDERR", "FAKE_NOISE", "FAKE_EXIT", "FAKE_PAGES"}) {
      unsetenv(v);
    }
  }
  // A copy would clear the variables on its own death while the first object still needed them.
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;
  // Without a log file the result is empty, which means that no converter has written to it.
  std::string log() const { return fs::exists(log_) ? read_text(log_) : std::string(); }

 private:
  fs::path log_;
};

std::string own_stdin() {
  char buf[4096];
  // readlink adds no ending zero, so the string is built from the length it returns.
  const ssize_t n = readlink("/proc/self/fd/0", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(PngConverter, ChosenByFileStem) {
  struct Case {
    std::optional<std::string> value;
    std::optional<PngConverter::Style> style;
    std::vector<std::string> leading;
    std::string error;
  };
  // The name is compared without its folder, extension and letter case, so /opt/im/Magick.EXE
  // counts as magick. That program needs "convert" as its first argument, while the older convert
  // program takes none. A path that ends in a slash has no file name and gets the same error as an
  // empty value.
  const Case cases[] = {
      {"/opt/im/Magick.EXE", PngConverter::Style::ImageMagick, {"convert"}, ""},
      {"/usr/bin/convert", PngConverter::Style::ImageMagick, {}, ""},
      {"C:/tools/pdftopng.exe", PngConverter::Style::Pdftopng, {}, ""},
      {"gs",
       std::nullopt,
       {},
       "TAVELKIN_TO_PNG was set to gs.  I don't know how to use gs to convert PDFs to PNGs."},
      {"/usr/bin/",
       std::nullopt,
       {},
       "Expected TAVELKIN_TO_PNG to contain a file name.  Instead, I found /usr/bin/."},
      {"",
       std::nullopt,
       {},
       "Expected TAVELKIN_TO_PNG to contain a file name.  Instead, I found ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.value);
    auto chosen = choose_converter(c.value);
    if (!c.style) {
      ASSERT_FALSE(chosen.has_value());
      EXPECT_EQ(chosen.error().render(), c.error);
      continue;
    }
    ASSERT_TRUE(chosen.has_value()) << chosen.error().render();
    EXPECT_EQ(chosen->style, *c.style);
    EXPECT_EQ(chosen->program, *c.value);
    EXPECT_EQ(chosen->leading_args, c.leading);
  }
  // Unset differs from empty: the error explains how to install and name a converter instead of
  // complaining about a value. A result of 0 from rfind with position 0 means that the text starts
  // with these words.
  auto absent = choose_converter(std::nullopt);
  ASSERT_FALSE(absent.has_value());
  const std::string text = absent.error().render();
  EXPECT_EQ(
      text.rfind(
          "Tavelkin's Stickers tool needs a way to convert PDFs to PNGs.\nPlease\n1. Install\n", 0),
      0U);
  EXPECT_NE(
      text.find(
          "2. Set the TAVELKIN_TO_PNG environment variable to the path to the tool you installed "
          "above.\nThis might look like one of the following:\n    "
          "TAVELKIN_TO_PNG=/usr/bin/convert\n"
          "    TAVELKIN_TO_PNG=magick\n    TAVELKIN_TO_PNG=C:\\Program Files\\pdftopng\n3. Run "
          "Tavelkin again.\n"),
      std::string::npos);
}

TEST(PngConverter, DensityAndAngles) {
  // A PDF point is 1/72 inch, so 72 * 800 / 612 is the density at which a page 612 points wide
  // comes out 800 pixels wide. The text has as many digits as the double needs and no fraction
  // when it is whole.
  EXPECT_EQ(density_text(72.0 * (800.0 / 612)), "94.11764705882354");
  EXPECT_EQ(density_text(72.0 * (800.0 / 1000)), "57.6");
  EXPECT_EQ(density_text(72.0), "72");
  struct Case {
    std::optional<std::uint32_t> rotations;
    std::vector<std::uint16_t> angles;
  };
  // The lists divide a quarter turn evenly. Counting the four quarter turns of each angle, 1 angle
  // covers 4 rotations, 2 cover 8, 3 cover 12, 6 cover 24 and 9 cover 36. So 5, 9, 13 and 25 are
  // the first numbers that need a finer list, and no number at all gives the single angle 0.
  const Case cases[] = {{std::nullopt, {0}},
                        {4, {0}},
                        {5, {0, 45}},
                        {8, {0, 45}},
                        {9, {0, 30, 60}},
                        {13, {0, 15, 30, 45, 60, 75}},
                        {24, {0, 15, 30, 45, 60, 75}},
                        {25, {0, 10, 20, 30, 40, 50, 60, 70, 80}}};
  for (const Case& c : cases) EXPECT_EQ(raster_angles(c.rotations), c.angles);
}

// The exact argument lists, folder and standard input of the three styles.
TEST(PngConverter, ArgumentListsFolderAndStdin) {
  TempDir dir;
  FakeEnv env(dir);
  setenv("FAKE_PAGES", "1", 1);
  const fs::path folder = dir.path() / "work";
  fs::create_directory(folder);
  const fs::path pdf = folder / "doc.pdf";
  struct Case {
    std::string name;
    std::string density_text;
    double density;
    std::string log;
  };
  // -density stands before the PDF because ImageMagick uses it while reading the input. The output
  // name has no folder, so the image lands in the converter's working folder, which the cwd line
  // of the log checks.
  const std::string im_args = "arg -density\narg 94.11764705882354\narg " + pdf.string() +
                              "\narg -alpha\narg background\narg -channel\narg RGBA\narg "
                              "-define\narg png:format=png32\narg "
                              "-define\narg png:compression-filter=1\narg -define\narg "
                              "png:compression-level=0\narg doc.png\n";
  const std::string where = "cwd " + folder.string() + "\n";
  // The two ImageMagick styles read from the null device, but pdftopng inherits the test's
  // standard input. What that is depends on how the tests are run, so it is looked up here.
  const Case cases[] = {
      {"magick", "", 72.0 * (800.0 / 612),
       "run magick\narg convert\n" + im_args + where + "stdin /dev/null\n"},
      {"convert", "", 72.0 * (800.0 / 612),
       "run convert\n" + im_args + where + "stdin /dev/null\n"},
      {"pdftopng", "", 57.6,
       "run pdftopng\narg -alpha\narg -r\narg 57.6\narg " + pdf.string() + "\narg doc\n" + where +
           "stdin " + own_stdin() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one log and one folder. Both are cleared first, since an image left by the
    // case before could be counted with this one's.
    fs::remove(dir.path() / "fake.log");
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    auto converter = choose_converter(write_fake_converter(dir.path(), c.name).string());
    ASSERT_TRUE(converter.has_value());
    auto pngs = stickers_run_converter(folder, pdf, c.density, 30, false, *converter);
    ASSERT_TRUE(pngs.has_value()) << pngs.error().render();
    EXPECT_EQ(env.log(), c.log);
    ASSERT_EQ(pngs->size(), 1U);
    // The angle 30 is not among the logged arguments: the converter never sees it, and it is only
    // noted on the returned image.
    EXPECT_EQ((*pngs)[0].angle, 30);
  }
}

TEST(PngConverter, ImagesInPageOrderPastTen) {
  TempDir dir;
  FakeEnv env(dir);
  setenv("FAKE_PAGES", "12", 1);
  for (const char* name : {"convert", "pdftopng"}) {
    SCOPED_TRACE(name);
    // A folder for each converter keeps the images of the first out of the second's result.
    const fs::path folder = dir.path() / (std::string(name) + "-work");
    fs::create_directory(folder);
    auto converter = choose_converter(write_fake_converter(dir.path(), name).string());
    ASSERT_TRUE(converter.has_value());
    auto pngs = stickers_run_converter(folder, folder / "doc.pdf", 72, 0, false, *converter);
    ASSERT_TRUE(pngs.has_value()) << pngs.error().render();
    ASSERT_EQ(pngs->size(), 12U);
    // convert numbers from 0 without padding, doc-0.png to doc-11.png, and sorted as text
    // doc-10.png would come before doc-2.png. pdftopng numbers from 1 with six digits,
    // doc-000001.png to doc-000012.png. For both, `page` has to count from 0 in page order.
    for (std::uint32_t i = 0; i < 12; ++i) {
      EXPECT_EQ((*pngs)[i].page, i);
      const std::string expected =
          std::string(name) == "convert"
              ? "doc-" + std::to_string(i) + ".png"
              : "doc-0000" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + ".png";
      EXPECT_EQ((*pngs)[i].path.filename().string(), expected);
    }
  }
}

TEST(PngConverter, FailuresAndMissingFonts) {
  TempDir dir;
  FakeEnv env(dir);
  setenv("FAKE_PAGES", "1", 1);
  const fs::path folder = dir.path();
  const fs::path pdf = folder / "doc.pdf";
  const std::string fonts =
      "Syntax Error: Couldn't find a font for 'Helvetica-Bold'\\r\\nother line\\n"
      "Syntax Error: Couldn't find a font for  Zapf Dingbats \\n";
  struct Case {
    const char* name;
    const char* program;
    const char* stderr_text;
    const char* exit;
    bool ignore_fonts;
    std::string error;  // empty: success
  };
  // Errors show the command after the working folder and a $, with each word in double quotes.
  const std::string pdftopng_line = "\"" + (folder / "pdftopng").string() +
                                    "\" \"-alpha\" \"-r\" \"72\" \"" + pdf.string() + "\" \"doc\"";
  const std::string convert_line = "\"" + (folder / "convert").string() +
                                   "\" \"-density\" \"72\" \"" + pdf.string() +
                                   "\" \"-alpha\" \"background\" \"-channel\" \"RGBA\" \"-define\" "
                                   "\"png:format=png32\" \"-define\" \"png:compression-filter=1\" "
                                   "\"-define\" \"png:compression-level=0\" \"doc.png\"";
  // The exit status is looked at before the fonts: a failed pdftopng shows its raw output even
  // when that names missing fonts, and the font error appears only after a run that succeeded. The
  // output of convert is not captured, so its failure shows the command alone and its font
  // messages have no effect. The cases point into `fonts`, which must outlive them.
  const Case cases[] = {
      {"failed pdftopng shows its output", "pdftopng", "boom\\n", "3", false,
       "Failed " + folder.string() + "$ " + pdftopng_line + "\nboom\n"},
      {"failed convert: output not captured", "convert", "boom\\n", "3", false,
       "Failed " + folder.string() + "$ " + convert_line + "\n"},
      {"missing fonts", "pdftopng", fonts.c_str(), "0", false,
       "\"doc.pdf\": The following fonts need to be embedded into the document.\nOr, set \n    "
       "\"ignoreMissingFonts\": true,\nin Steps.json to suppress this "
       "error.\n'Helvetica-Bold'\n\nZapf "
       "Dingbats\n\n"},
      {"missing fonts ignored", "pdftopng", fonts.c_str(), "0", true, ""},
      {"missing fonts in a failed run", "pdftopng", fonts.c_str(), "2", false,
       "Failed " + folder.string() + "$ " + pdftopng_line + "\n" +
           "Syntax Error: Couldn't find a font for 'Helvetica-Bold'\r\nother line\nSyntax Error: "
           "Couldn't find a font for  Zapf Dingbats \n"},
      {"convert's fonts are never read", "convert", fonts.c_str(), "0", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("FAKE_STDERR", c.stderr_text, 1);
    setenv("FAKE_EXIT", c.exit, 1);
    auto converter = choose_converter(write_fake_converter(folder, c.program).string());
    ASSERT_TRUE(converter.has_value());
    auto pngs = stickers_run_converter(folder, pdf, 72, 0, c.ignore_fonts, *converter);
    if (c.error.empty()) {
      EXPECT_TRUE(pngs.has_value()) << pngs.error().render();
    } else {
      ASSERT_FALSE(pngs.has_value());
      EXPECT_EQ(pngs.error().render(), c.error);
    }
  }
}

TEST(PngConverter, LongStandardErrorIsDrainedAndCapped) {
  TempDir dir;
  FakeEnv env(dir);
  // This is far more than a pipe holds, 64 KiB by default on Linux. The driver has to read on
  // after its cap is reached and drop the rest; if it stopped, the converter would block while
  // writing and never exit.
  setenv("FAKE_NOISE", "3000000", 1);
  setenv("FAKE_EXIT", "1", 1);
  auto converter = choose_converter(write_fake_converter(dir.path(), "pdftopng").string());
  ASSERT_TRUE(converter.has_value());
  auto pngs = stickers_run_converter(dir.path(), dir.path() / "doc.pdf", 72, 0, false, *converter);
  ASSERT_FALSE(pngs.has_value());
  const std::string text = pngs.error().render();
  EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), static_cast<long>(kMaxCapturedStderr));
}

TEST(PngConverter, ProgramThatCannotStart) {
  TempDir dir;
  // The choice looks at the name alone and not at the disk, so a missing program passes here and
  // fails when it is started.
  auto converter = choose_converter((dir.path() / "nowhere" / "pdftopng").string());
  ASSERT_TRUE(converter.has_value());
  auto pngs = stickers_run_converter(dir.path(), dir.path() / "doc.pdf", 72, 0, false, *converter);
  ASSERT_FALSE(pngs.has_value());
  // The error has two links, the attempt with its full command and then the cause. The wording of
  // the cause is not compared.
  const auto chain = pngs.error().chain();
  ASSERT_EQ(chain.size(), 2U);
  EXPECT_EQ(chain[0], "Spawning " + dir.path().string() + "$ \"" +
                          (dir.path() / "nowhere" / "pdftopng").string() +
                          "\" \"-alpha\" \"-r\" \"72\" \"" + (dir.path() / "doc.pdf").string() +
                          "\" \"doc\"");
}

}  // namespace
}  // namespace cli
