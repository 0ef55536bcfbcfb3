// The sticker preparation and the outside converter driver, with fake
// converters that log what they were given.
#include "converters/page_rasters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "converters/child_process.h"
#include "converters/png_converter.h"
#include "cos/store/document_source.h"
#include "run_program.h"
#include "support/fake_converter.h"
#include "support/sticker_pdf.h"
#include "support/sticker_png.h"
#include "tool_oracle.h"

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
  // Points the fake converters at a log file and a ready image inside `dir`, through variables
  // that the started programs inherit. Tests set further FAKE_ variables after this, as their
  // cases need.
  explicit FakeEnv(const TempDir& dir) : log_(dir.path() / "fake.log") {
    const fs::path png = dir.write("fake.png", black_square_png());
    setenv("FAKE_LOG", log_.c_str(), 1);
    setenv("FAKE_PNG", png.c_str(), 1);
  }
  ~FakeEnv() {
    // The list also holds the variables that tests set on their own, so a FAKE_EXIT from one test
    // cannot fail a converter run in the next, even when an ASSERT left the test early.
    for (const char* v :
         {"FAKE_LOG", "FAKE_PNG", "FAKE_STDERR", "FAKE_NOISE", "FAKE_EXIT", "FAKE_PAGES"}) {
      unsetenv(v);
    }
  }
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;
  // A missing log means no converter has run yet and reads as empty text, which the tests on early
  // refusals rely on.
  std::string log() const { return fs::exists(log_) ? read_text(log_) : std::string(); }

 private:
  fs::path log_;
};

// Names what file descriptor 0 of the test itself is open on, for comparison with what an
// inherited standard input shows in the fake's log. readlink adds no terminating null, so the text
// is built from the returned length.
std::string own_stdin() {
  char buf[4096];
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
  // The stem counts without its extension and whatever its case, so "Magick.EXE" is ImageMagick.
  // That program alone gets "convert" as a leading argument, as it expects the tool's name first.
  // A path that ends in a slash has no file name and gets another message than an unknown program.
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
  // A variable that is not set is a different case from an empty one: it gets the installation
  // instructions rather than the complaint about a file name.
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
  // The density is 72 dots per inch times the pixels per point, here 800 pixels over a paper side
  // of 612 points. The text keeps the digits the double needs and gives a whole number no decimal
  // point.
  EXPECT_EQ(density_text(72.0 * (800.0 / 612)), "94.11764705882354");
  EXPECT_EQ(density_text(72.0 * (800.0 / 1000)), "57.6");
  EXPECT_EQ(density_text(72.0), "72");
  struct Case {
    std::optional<std::uint32_t> rotations;
    std::vector<std::uint16_t> angles;
  };
  // All angles stay below 90 degrees. Counting four quarter turns for each, 5 rotations get 2 * 4
  // = 8 positions, 13 get 6 * 4 = 24 and 25 get 9 * 4 = 36, so there are at least as many as asked
  // for. No value counts as 4 rotations or fewer, with the upright raster alone.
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
  // ImageMagick applies its options in order: -density has to precede the PDF because it governs
  // how that is read, while the -alpha and -define settings follow the input and act on the image
  // and its output. The output name is relative, so the images land in the folder the program is
  // started in.
  const std::string im_args = "arg -density\narg 94.11764705882354\narg " + pdf.string() +
                              "\narg -alpha\narg background\narg -channel\narg RGBA\narg "
                              "-define\narg png:format=png32\narg "
                              "-define\narg png:compression-filter=1\narg -define\narg "
                              "png:compression-level=0\narg doc.png\n";
  const std::string where = "cwd " + folder.string() + "\n";
  // The two ImageMagick styles differ only in the leading "convert" and read from /dev/null.
  // pdftopng gets the output stem "doc" without an extension and keeps the standard input of the
  // test.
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
    // The log and the working folder are emptied for each row, so that neither an earlier run's
    // lines nor its images can be taken for this one's.
    fs::remove(dir.path() / "fake.log");
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    auto converter = choose_converter(write_fake_converter(dir.path(), c.name).string());
    ASSERT_TRUE(converter.has_value());
    // The angle 30 only labels the images that come back. It appears in none of the expected
    // arguments, since the PDF handed over is expected to be turned already.
    auto pngs = stickers_run_converter(folder, pdf, c.density, 30, false, *converter);
    ASSERT_TRUE(pngs.has_value()) << pngs.error().render();
    EXPECT_EQ(env.log(), c.log);
    ASSERT_EQ(pngs->size(), 1U);
    EXPECT_EQ((*pngs)[0].angle, 30);
  }
}

TEST(PngConverter, ImagesInPageOrderPastTen) {
  TempDir dir;
  FakeEnv env(dir);
  setenv("FAKE_PAGES", "12", 1);
  for (const char* name : {"convert", "pdftopng"}) {
    SCOPED_TRACE(name);
    const fs::path folder = dir.path() / (std::string(name) + "-work");
    fs::create_directory(folder);
    auto converter = choose_converter(write_fake_converter(dir.path(), name).string());
    ASSERT_TRUE(converter.has_value());
    auto pngs = stickers_run_converter(folder, folder / "doc.pdf", 72, 0, false, *converter);
    ASSERT_TRUE(pngs.has_value()) << pngs.error().render();
    ASSERT_EQ(pngs->size(), 12U);
    // convert numbers its images from 0 without padding, so a plain sort by name would put
    // doc-10.png before doc-2.png. pdftopng counts from 1 with six digits: index 0 is
    // doc-000001.png and index 9 is doc-000010.png. Either way the page index has to start at 0
    // and run without gaps.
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
  // The doubled backslashes reach the fake as escapes, which it turns into real line ends. One
  // name is followed by a carriage return and the other has blanks around it: both are trimmed in
  // the expected message, while the quotes of the first stay.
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
  // In messages the command is shown with every argument in double quotes, after the folder and "$
  // ".
  const std::string pdftopng_line = "\"" + (folder / "pdftopng").string() +
                                    "\" \"-alpha\" \"-r\" \"72\" \"" + pdf.string() + "\" \"doc\"";
  const std::string convert_line = "\"" + (folder / "convert").string() +
                                   "\" \"-density\" \"72\" \"" + pdf.string() +
                                   "\" \"-alpha\" \"background\" \"-channel\" \"RGBA\" \"-define\" "
                                   "\"png:format=png32\" \"-define\" \"png:compression-filter=1\" "
                                   "\"-define\" \"png:compression-level=0\" \"doc.png\"";
  // A failed exit comes before the search for missing fonts: the row with exit code 2 reports the
  // failed command and the raw output, not the font list. Only pdftopng's standard error is
  // captured, so convert's rows neither show it nor look for fonts in it. In the row of invalid
  // bytes each byte gets its own mark, two for C0 AF and three for ED A0 80.
  const Case cases[] = {
      {"failed pdftopng shows its output", "pdftopng", "boom\\n", "3", false,
       "Failed " + folder.string() + "$ " + pdftopng_line + "\nboom\n"},
      // Every invalid sequence becomes U+FFFD: an overlong "/" and a surrogate too.
      {"failed pdftopng's output as text", "pdftopng", "bad \\0300\\0257 \\0355\\0240\\0200 end\\n",
       "3", false,
       "Failed " + folder.string() + "$ " + pdftopng_line +
           "\nbad \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end\n"},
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
  // Three million bytes are far more than a pipe holds. If the reader stopped at the cap instead
  // of reading on and discarding the rest, the child would block on its write and never exit.
  setenv("FAKE_NOISE", "3000000", 1);
  setenv("FAKE_EXIT", "1", 1);
  auto converter = choose_converter(write_fake_converter(dir.path(), "pdftopng").string());
  ASSERT_TRUE(converter.has_value());
  auto pngs = stickers_run_converter(dir.path(), dir.path() / "doc.pdf", 72, 0, false, *converter);
  ASSERT_FALSE(pngs.has_value());
  const std::string text = pngs.error().render();
  // The message ends with the captured noise, cut at the cap.
  const std::size_t noise = text.size() - text.find_last_not_of('x') - 1;
  // `noise` is the length of the run of x at the end: in "ab\nxxx" the last other character is at
  // index 2, which gives 6 - 2 - 1 = 3. It has to equal the cap exactly, so nothing may follow the
  // noise, not even a line end.
  EXPECT_EQ(noise, kMaxCapturedStderr);
}

TEST(PngConverter, ProgramThatCannotStart) {
  TempDir dir;
  // Choosing looks at the name alone, so a program that does not exist is accepted here and fails
  // only when it is started.
  auto converter = choose_converter((dir.path() / "nowhere" / "pdftopng").string());
  ASSERT_TRUE(converter.has_value());
  auto pngs = stickers_run_converter(dir.path(), dir.path() / "doc.pdf", 72, 0, false, *converter);
  ASSERT_FALSE(pngs.has_value());
  const auto chain = pngs.error().chain();
  // The outer message names the folder and the command, and the inner one gives the cause. The
  // cause is only counted, not compared.
  ASSERT_EQ(chain.size(), 2U);
  EXPECT_EQ(chain[0], "Spawning " + dir.path().string() + "$ \"" +
                          (dir.path() / "nowhere" / "pdftopng").string() +
                          "\" \"-alpha\" \"-r\" \"72\" \"" + (dir.path() / "doc.pdf").string() +
                          "\" \"doc\"");
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_fake_converter;

// Opens a PDF held in memory under a made-up name. Document::path() gives that name back although
// no such file exists, so the preparation cannot depend on finding the document on disk.
corvel::cos::Document open_memory(const std::string& bytes, const std::string& name) {
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(bytes), name);
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

ops::OpValues nest_step(const ops::NestValues& values) {
  return ops::OpValues::make<ops::StepKind::Nest>(values);
}

// A US Letter sheet in points. Its smaller side of 612 is what the raster scale comes from: 800
// pixels across it, or 800.0 / 612 pixels per point.
ops::NestValues letter_sheet() {
  ops::NestValues v;
  v.paper_width = 612;
  v.paper_height = 792;
  return v;
}

std::string run_tool(const std::string& command) {
  return corvel::testing::run_tool(command).output;
}

TEST(StickersPrepare, OtherStepsAndListedFiles) {
  TempDir dir;
  auto doc = open_memory(testing::sticker_pdf({{}, {}, {}}), "three.pdf");
  const std::vector<StickerDocument> docs{{&doc, "three.pdf"}};

  // A step that is not Nest succeeds with no shapes although no converter is set, so the converter
  // may be looked up only once it is needed.
  ops::OpValues rotate = ops::OpValues::make<ops::StepKind::Rotate>({});
  auto none = stickers_prepare(dir.path(), docs, std::nullopt, rotate, std::nullopt, 1);
  ASSERT_TRUE(none.has_value()) << none.error().render();
  EXPECT_TRUE(none->variants.empty());
  EXPECT_EQ(none->page_count, 0U);

  dir.write("a.png", ops::test::sticker_png({"##", "##"}));
  dir.write("b.png", ops::test::sticker_png({"#.", "##"}));
  ops::NestValues listed = letter_sheet();
  listed.pixels_per_point = 3.5;
  // One name is relative and the other absolute, and both have to be found. The order of the list
  // is the order of the pages, which makes b.png page 0.
  listed.page_png = std::vector<std::string>{"b.png", (dir.path() / "a.png").string()};
  ops::OpValues step = nest_step(listed);
  auto shapes = stickers_prepare(dir.path(), docs, dir.path(), step, std::nullopt, 1);
  ASSERT_TRUE(shapes.has_value()) << shapes.error().render();
  // Two files for three pages are accepted, and the count is that of the files. Only more files
  // than pages are refused, below.
  EXPECT_EQ(shapes->page_count, 2U);
  // `tops` holds a height for each pixel column, counted up from the bottom: in "#." over "##" the
  // left column reaches 2 and the right one 1.
  EXPECT_EQ(shapes->outlines[shapes->variants[0].outline_id].tops,
            (std::vector<std::int16_t>{2, 1}));
  for (const ops::ShapeVariant& v : shapes->variants) EXPECT_EQ(v.angle, 0);
  // With listed images the scale given in the step is kept, as the images already exist at that
  // scale. It is replaced only when the converter makes them.
  EXPECT_EQ(step.get_if<ops::StepKind::Nest>()->pixels_per_point, 3.5);

  // More listed files than pages: the extra shapes would have no page.
  listed.page_png = std::vector<std::string>{"a.png", "a.png", "a.png", "a.png"};
  ops::OpValues too_many = nest_step(listed);
  auto refused = stickers_prepare(dir.path(), docs, dir.path(), too_many, std::nullopt, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "4 pagePng files are listed for the 3 pages of the documents to nest");

  // An empty list counts as absent: the converter is needed.
  listed.page_png = std::vector<std::string>{};
  ops::OpValues empty_list = nest_step(listed);
  auto no_converter = stickers_prepare(dir.path(), docs, dir.path(), empty_list, std::nullopt, 1);
  ASSERT_FALSE(no_converter.has_value());
  EXPECT_EQ(no_converter.error().render().rfind("Tavelkin's Stickers tool needs", 0), 0U);
}

TEST(StickersPrepare, SizesRefusedBeforeAnyConverterRuns) {
  TempDir dir;
  FakeEnv env(dir);
  const std::string fake = write_fake_converter(dir.path(), "convert").string();
  auto doc = open_memory(testing::sticker_pdf({{}}), "one.pdf");
  struct Case {
    const char* name;
    ops::NestValues values;
    std::string error;
  };
  ops::NestValues zero = letter_sheet();
  zero.paper_height = 0;
  ops::NestValues roll = letter_sheet();
  roll.media_format = ops::MediaFormat::Roll;  // rollWidth defaults to 0
  ops::NestValues tiny = letter_sheet();
  // This width is positive and finite, yet 800 / 1e-320 overflows to infinity, so the resolution
  // has to be checked and not just the size.
  tiny.paper_width = 1e-320;
  ops::NestValues nan_size = letter_sheet();
  // NaN compares false with every number, so a check for "zero or less" alone would let it
  // through.
  nan_size.paper_width = std::nan("");
  const Case cases[] = {
      {"zero paper", zero,
       "The smaller of paperWidth and paperHeight is 0 points: the stickers cannot be rasterised "
       "without a positive, finite paper size"},
      {"roll without width", roll,
       "rollWidth is 0 points: the stickers cannot be rasterised without a positive, finite roll "
       "width"},
      {"infinite resolution", tiny, "The smaller of paperWidth and paperHeight is 0.0000000"},
      {"NaN paper", nan_size,
       "The smaller of paperWidth and paperHeight is NaN points: the stickers cannot be rasterised "
       "without a "
       "positive, finite paper size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ops::OpValues step = nest_step(c.values);
    auto shapes = stickers_prepare(dir.path(), {{&doc, "one.pdf"}}, std::nullopt, step, fake, 1);
    ASSERT_FALSE(shapes.has_value());
    const std::string text = shapes.error().render();
    // Only the row with the tiny width takes this branch. Its size is printed with more than 300
    // decimals, so the start and the end of the message are compared and the digits between them
    // are left out.
    if (c.error.ends_with("0000000")) {
      EXPECT_EQ(text.rfind(c.error, 0), 0U) << text;
      EXPECT_TRUE(text.ends_with(
          " points: the stickers cannot be rasterised without a positive, finite paper size"));
    } else {
      EXPECT_EQ(text, c.error);
    }
  }
  // An empty log proves that no converter was started for any of the rows.
  EXPECT_EQ(env.log(), "");
  // A page whose raster would pass the side limit is refused before the
  // converter runs too.
  auto wide = open_memory(testing::sticker_pdf({{30000, 10, 10, 10}}), "wide.pdf");
  ops::OpValues step = nest_step(letter_sheet());
  auto shapes = stickers_prepare(dir.path(), {{&wide, "wide.pdf"}}, std::nullopt, step, fake, 1);
  ASSERT_FALSE(shapes.has_value());
  // At 800.0 / 612 pixels per point, 30000 points give 39215.7 pixels and 10 points give 13.1,
  // both rounded up. 32767 is the largest std::int16_t, the type in which an outline holds its
  // tops.
  EXPECT_EQ(shapes.error().render(),
            "Page 1: A sticker raster of 39216 x 14 pixels is larger than 32767 pixels on a side");
  EXPECT_EQ(env.log(), "");
}

// Two documents of 3 and 2 pages, each in its own folder under fixed names
// whatever the user called them; page indexes run on over the documents at
// every angle.
TEST(StickersPrepare, DocumentsInFoldersOfTheirOwn) {
  TempDir dir;
  FakeEnv env(dir);
  const std::string fake = write_fake_converter(dir.path(), "convert").string();
  auto first = open_memory(testing::sticker_pdf({{}, {}, {}}), "-q.pdf");
  auto second = open_memory(testing::sticker_pdf({{}, {}}), "a%dz.pdf");
  ops::NestValues values = letter_sheet();
  // Five rotations need the angles 0 and 45, so two documents make four converter runs, each in a
  // folder of its own.
  values.rotations = 5;
  ops::OpValues step = nest_step(values);
  auto shapes = stickers_prepare(dir.path(), {{&first, "-q.pdf"}, {&second, "a%dz.pdf"}},
                                 std::nullopt, step, fake, 4);
  ASSERT_TRUE(shapes.has_value()) << shapes.error().render();
  // The step is changed in place: whoever uses the shapes afterwards reads from it the scale they
  // were rasterised at.
  EXPECT_EQ(step.get_if<ops::StepKind::Nest>()->pixels_per_point, 800.0 / 612);
  EXPECT_EQ(shapes->page_count, 5U);
  // A set, because a page may have several variants at one angle that differ in their turn; they
  // count once here.
  std::set<std::pair<std::uint64_t, std::int16_t>> seen;
  for (const ops::ShapeVariant& v : shapes->variants) seen.insert({v.page, v.angle});
  EXPECT_EQ(seen.size(), 10U);  // pages 0 to 4 at angles 0 and 45
  const std::string log = env.log();
  for (const char* folder :
       {"nest0/doc0/rot0", "nest0/doc0/rot45", "nest0/doc1/rot0", "nest0/doc1/rot45"}) {
    const fs::path f = dir.path() / folder;
    EXPECT_NE(log.find("arg " + (f / "doc.pdf").string() + "\n"), std::string::npos) << folder;
    EXPECT_NE(log.find("cwd " + f.string() + "\n"), std::string::npos) << folder;
  }
  // A name that begins with a dash could be taken for an option, and ImageMagick reads %d in a
  // file name as an image number. Neither user name may therefore reach the command line or the
  // folder.
  EXPECT_EQ(log.find("-q.pdf"), std::string::npos);
  EXPECT_EQ(log.find("a%dz"), std::string::npos);
  EXPECT_EQ(first.path(), "-q.pdf");

  // A second Nest step of the run gets a folder of its own.
  ops::OpValues again = nest_step(letter_sheet());
  // The working folder is the same as before, so the number in nest1 is what keeps this step's
  // images apart from those of the first.
  ASSERT_TRUE(
      stickers_prepare(dir.path(), {{&first, "-q.pdf"}}, std::nullopt, again, fake, 1).has_value());
  // A single page may come out with or without a number in its name, and both are accepted.
  EXPECT_TRUE(fs::exists(dir.path() / "nest1/doc0/rot0/doc.png") ||
              fs::exists(dir.path() / "nest1/doc0/rot0/doc-0.png"));
}

TEST(StickersPrepare, ImageCountMustMatchThePageCount) {
  TempDir dir;
  FakeEnv env(dir);
  const std::string fake = write_fake_converter(dir.path(), "pdftopng").string();
  auto doc = open_memory(testing::sticker_pdf({{}, {}, {}}), "x:y.pdf");
  // One count is too low and one too high. Either would attach images to the wrong pages or leave
  // a page without a shape, so both have to be refused, under the name the user knows.
  for (const char* pages : {"1", "4"}) {
    SCOPED_TRACE(pages);
    setenv("FAKE_PAGES", pages, 1);
    ops::OpValues step = nest_step(letter_sheet());
    auto shapes = stickers_prepare(dir.path(), {{&doc, "x:y.pdf"}}, std::nullopt, step, fake, 1);
    ASSERT_FALSE(shapes.has_value());
    EXPECT_EQ(shapes.error().render(),
              "converter wrote " + std::string(pages) + " images for the 3 pages of x:y.pdf");
  }
}

// The converter's copy shows each page's visible box as its media box, so
// the raster and the sheet agree on where the sticker is.
TEST(StickersPrepare, ConverterCopyIsCroppedAndTurned) {
  TempDir dir;
  FakeEnv env(dir);
  const std::string fake = write_fake_converter(dir.path(), "convert").string();
  auto doc =
      open_memory(testing::sticker_pdf({{200, 100, 50, 50}, {300, 300, 10, 10}}, "[10 20 110 80]"),
                  "cropped.pdf");
  // Changed in memory: saved once into the working folder, keeping its name.
  doc.set_object({3, 0}, *doc.get_object({3, 0}));
  doc.add_object(corvel::cos::Object::number(1));
  ASSERT_TRUE(doc.is_modified());
  ops::NestValues values = letter_sheet();
  values.rotations = 8;
  ops::OpValues step = nest_step(values);
  auto shapes = stickers_prepare(dir.path(), {{&doc, "cropped.pdf"}}, std::nullopt, step, fake, 2);
  ASSERT_TRUE(shapes.has_value()) << shapes.error().render();
  EXPECT_EQ(doc.path(), "cropped.pdf");
  const fs::path upright = dir.path() / "nest0/doc0/rot0/doc.pdf";
  const fs::path turned = dir.path() / "nest0/doc0/rot45/doc.pdf";
  for (const fs::path& p : {upright, turned}) {
    // qpdf exits with 0 only when it finds neither errors nor warnings, so this also covers a copy
    // that can be read but is damaged.
    EXPECT_EQ(corvel::testing::qpdf_check(p).status, 0) << p;
  }
  const std::string boxes = run_tool("pdfinfo -box -f 1 -l 2 '" + upright.string() + "'");
  EXPECT_NE(boxes.find("Page    1 MediaBox:     10.00    20.00   110.00    80.00"),
            std::string::npos)
      << boxes;
  // pdfinfo shows the media box as the crop box when a page has none, so this line would look the
  // same with or without an entry. That is why the raw object is searched below.
  EXPECT_NE(boxes.find("Page    1 CropBox:      10.00    20.00   110.00    80.00"),
            std::string::npos)
      << boxes;
  EXPECT_NE(boxes.find("Page    2 MediaBox:     10.00    20.00   110.00    80.00"),
            std::string::npos)
      << boxes;
  EXPECT_EQ(run_tool("qpdf --show-object=2 '" + upright.string() + "'").find("CropBox"),
            std::string::npos);
  // Turned 45 degrees clockwise: the box of the turned 100 x 60 crop,
  // (100 + 60) / sqrt(2) = 113.14 points square.
  const std::string turned_boxes = run_tool("pdfinfo -box -f 1 -l 1 '" + turned.string() + "'");
  // Turning a point clockwise by 45 degrees gives ((x + y) / sqrt(2), (y - x) / sqrt(2)). From the
  // crop box 10 20 110 80 the left edge is 30 / sqrt(2) = 21.21, the right one 190 / sqrt(2) =
  // 134.35, the bottom (20 - 110) / sqrt(2) = -63.64 and the top (80 - 10) / sqrt(2) = 49.50. The
  // origin stays where it was, so negative coordinates are expected.
  EXPECT_NE(turned_boxes.find("MediaBox:     21.21   -63.64   134.35    49.50"), std::string::npos)
      << turned_boxes;
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Stand-ins over the real tools: "convert" and "magick" run Debian's
// ImageMagick in a private mount namespace whose policy allows PDF (the
// machine's policy is never touched); "pdftopng" maps its arguments onto
// pdftocairo and names its files as pdftopng does.
struct RealConverters {
  fs::path convert, magick, pdftopng;
  std::string skip;  // why the ImageMagick ones cannot run here
};

RealConverters write_real_converters(const TempDir& dir) {
  RealConverters r;
  const fs::path policy = dir.path() / "policy.xml";
  // The word after the script of `sh -c` becomes its $0, so the policy path is passed there and
  // "$@" is left with convert's own arguments alone. The mount is seen only inside the new
  // namespace and goes away with it. Each exec replaces the shell, so the caller gets convert's
  // exit status.
  const std::string lift =
      "#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" /etc/ImageMagick-6/policy.xml && "
      "exec /usr/bin/convert \"$@\"' '" +
      policy.string() + "' ";
  r.convert = dir.write("convert", lift + "\"$@\"\n", true);
  // As for the real magick, the first argument is the tool name "convert"; shift drops it before
  // the rest goes to the other script.
  r.magick =
      dir.write("magick", "#!/bin/sh\nshift\nexec '" + r.convert.string() + "' \"$@\"\n", true);
  // Written whatever is installed, since the reasons to skip below concern only the two
  // ImageMagick scripts.
  r.pdftopng = dir.write("pdftopng", testing::kPdftopngStandIn, true);
  // Ghostscript is needed too, because ImageMagick hands PDF files to it.
  if (!fs::exists("/usr/bin/convert") || !fs::exists("/usr/bin/gs")) {
    r.skip = "Debian's ImageMagick (/usr/bin/convert) and Ghostscript are not installed";
  } else if (corvel::testing::run_tool("unshare -m true").status != 0) {
    r.skip =
        "no private mount namespace here (unshare -m), so ImageMagick's PDF policy cannot be "
        "lifted";
  } else {
    // The private policy is the machine's own without the lines that name PDF. It is written only
    // here, so the two scripts are of use only while `skip` is empty.
    corvel::testing::run_tool("sed '/pattern=\"PDF\"/d' /etc/ImageMagick-6/policy.xml > '" +
                              policy.string() + "'");
  }
  return r;
}

// Finds the variant of a page that has no quarter turn, so that its outline has the page's own
// width and height. The angle is not looked at: the caller sets no rotations and so has the
// upright raster alone. A page without such a variant gives a default variant.
ops::ShapeVariant test_variant(const ops::StickerShapes& shapes, std::uint64_t page) {
  for (const ops::ShapeVariant& v : shapes.variants) {
    if (v.page == page && v.turn == 0) return v;
  }
  return {};
}

// A 12-page sticker file whose pages differ in width: every page gets its
// own outline, page 11's on page 11 (not on page 3, where a byte-wise sort
// of doc-10.png, doc-11.png, doc-2.png would put it).
TEST(RealConverters, TwelvePagesInOrder) {
  TempDir dir;
  const RealConverters real = write_real_converters(dir);
  std::vector<testing::StickerPage> pages;
  // Page i is 20 * (i + 1) points wide and 50 high, with ink over the full width and 40 points of
  // the height. Neighbouring pages thus differ by about 26 pixels at 800.0 / 612, far more than
  // the tolerance of 2 below, so swapped pages cannot pass.
  for (int i = 0; i < 12; ++i) pages.push_back({20.0 * (i + 1), 50, 20.0 * (i + 1), 40});
  const std::string bytes = testing::sticker_pdf(pages);
  for (const fs::path& program : {real.pdftopng, real.convert, real.magick}) {
    SCOPED_TRACE(program.filename().string());
    if (program != real.pdftopng && !real.skip.empty()) {
      // Only this program is passed over, with a note in the output. Skipping the whole test would
      // also lose the pdftopng run, which does not need ImageMagick.
      std::cout << "[  SKIPPED ] " << program.filename().string() << ": " << real.skip << "\n";
      continue;
    }
    const fs::path run = dir.path() / ("run-" + program.filename().string());
    fs::create_directory(run);
    auto doc = open_memory(bytes, "twelve.pdf");
    ops::NestValues values = letter_sheet();
    ops::OpValues step = nest_step(values);
    auto shapes =
        stickers_prepare(run, {{&doc, "twelve.pdf"}}, std::nullopt, step, program.string(), 4);
    ASSERT_TRUE(shapes.has_value()) << shapes.error().render();
    ASSERT_EQ(shapes->page_count, 12U);
    const double ppp = 800.0 / 612;
    for (std::uint64_t p = 0; p < 12; ++p) {
      const auto v = test_variant(*shapes, p);
      const std::size_t width = shapes->outlines[v.outline_id].width();
      // Page 11 is 240 points wide and should give about 314 pixels; the image of page 2, at 60
      // points, would give only 78.
      EXPECT_NEAR(static_cast<double>(width), 20.0 * static_cast<double>(p + 1) * ppp, 2.0)
          << "page " << p;
      // The ink is 40 of the 50 points high; a transparent background keeps
      // the outline to the ink.
      EXPECT_NEAR(shapes->outlines[v.outline_id].height, 40 * ppp, 2.0) << "page " << p;
    }
  }
}

}  // namespace
}  // namespace cli
