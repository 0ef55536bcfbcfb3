/*
 * Checks the JSON text of a manifest to the byte, and what the writer does when its output fails.
 * The tests build a Manifest in memory, turn it into a string through to_json and compare that
 * with literal text or a golden file. Single floats go straight to format_manifest_float. The
 * failure test swaps the string sink for one that refuses after a set number of writes.
 */
#include "manifest/manifest_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "steps/json_number.h"
#include "support/test_paths.h"

namespace ops {
namespace {

std::string read_file(const std::string& path) {
  // Binary mode keeps line ends unchanged; a file that cannot be opened reads as an empty string,
  // so a missing golden file fails the comparison.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Compares with a golden file of data/; TAVELKIN_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& text, const std::string& name) {
  const std::string path = corvel::testing::project_path("ops/tests/manifest/data") + "/" + name;
  if (std::getenv("TAVELKIN_UPDATE_GOLDEN") != nullptr) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_file opens it below.
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(text, read_file(path)) << "golden file " << path;
}

std::string to_json(const Manifest& manifest) {
  std::string out;
  corvel::StringSink sink(out);
  EXPECT_TRUE(write_manifest_json(manifest, sink).has_value());
  return out;
}

TEST(ManifestJson, EmptyManifest) {
  EXPECT_EQ(to_json(Manifest{}),
            "{\n"
            "  \"tavelkinManifestVersion\": [\n"
            "    1,\n"
            "    1\n"
            "  ],\n"
            "  \"errors\": [],\n"
            "  \"warnings\": [],\n"
            "  \"outFiles\": []\n"
            "}");
}

// Every member and the left-out ones: a file without a JDF path, a page
// without cut blocks, a blank page, a back face, escapes and non-ASCII text,
// and numbers that do not fit a 32-bit float.
TEST(ManifestJson, Golden) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Manifest m;
  m.errors = {"Reading \"steps.json\"", "tab\there\x01"};
  m.warnings = {"C:\\in\\caf\xc3\xa9.pdf: /Count is 3, found 2 pages"};
  OutFile book;
  book.file_path = "C:\\out\\book-tavelkin.pdf";
  book.jdf_file_path = "C:\\out\\book-tavelkin.pdf.jdf";
  ManifestPage a4;
  a4.page_number = 1;
  // 4294967295 is the largest 32-bit unsigned value, so a page number passed through a signed int
  // would show up here.
  a4.source_pages = {{"C:\\in\\caf\xc3\xa9.pdf", 1}, {"/tmp/b.pdf", 4294967295u}};
  a4.cut_blocks = {{{595.2755905511812, 841.8897637795276}, {1, 0, 0, 1, 0.1, 1.0 / 3}},
                   {{123456789, 1e-7}, {-0.0, 1e300, nan, -1e300, 1e13, 2.5e-7}}};
  a4.media_box = {0, 0, 595.2756f, 841.8898f};
  ManifestPage back;
  back.face = Face::Back;
  back.page_number = 2;
  back.source_pages = {{"/tmp/b.pdf", 2}};
  back.media_box = {-10.5f, 0.000001f, 1e12f, 0.00001f};
  book.pages = {a4, back, ManifestPage::blank(3, {{612, 792}, {}}, {})};
  OutFile other;
  other.file_path = "other.pdf";
  m.out_files = {book, other};
  expect_golden(to_json(m), "manifest.json");
}

TEST(ManifestJson, FloatForms) {
  struct Case {
    float value;
    const char* want;
  };
  // The digits are the fewest that read back as the same float: 123456789 is stored as 123456792,
  // and 12345679 followed by a zero is enough to find it again. Exponents start at 1e13 and are
  // still absent at 0.000001.
  for (const Case& c : {
           Case{0.0f, "0.0"},
           Case{-0.0f, "-0.0"},
           Case{612.0f, "612.0"},
           Case{static_cast<float>(595.2755905511812), "595.2756"},
           Case{static_cast<float>(841.8897637795276), "841.8898"},
           Case{0.1f, "0.1"},
           Case{1.0f / 3, "0.33333334"},
           Case{123456789.0f, "123456790.0"},
           Case{1e12f, "1000000000000.0"},
           Case{1e13f, "1e13"},
           Case{1.5e13f, "1.5e13"},
           Case{0.000001f, "0.000001"},
           Case{1e-7f, "1e-7"},
           Case{2.5e-7f, "2.5e-7"},
           Case{-841.8898f, "-841.8898"},
           Case{std::numeric_limits<float>::max(), "3.4028235e38"},
           Case{std::numeric_limits<float>::denorm_min(), "1e-45"},
       }) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(format_manifest_float(c.value), c.want);
  }
}

// A sink that takes `budget` writes and refuses the next.
class FailingSink final : public corvel::ByteSink {
 public:
  explicit FailingSink(int budget) : budget_(budget) {}
  corvel::Result<void> write(std::string_view bytes) override {
    // The count drops to -1 on the refusal, so a later write would be accepted again. A writer
    // that carried on would leave a gap in text, which the prefix check in the test catches.
    if (budget_-- == 0) return corvel::Error::io(corvel::ErrorKind::WriteZero, "disk full");
    text += bytes;
    return corvel::ok();
  }
  std::string text;

 private:
  int budget_;
};

TEST(ManifestJson, StopsAtTheFirstWriteError) {
  Manifest m;
  OutFile out;
  out.file_path = "a.pdf";
  out.pages.resize(3);
  m.out_files = {out};
  std::string whole;
  corvel::StringSink all(whole);
  ASSERT_TRUE(write_manifest_json(m, all).has_value());
  // This manifest takes exactly four writes: budgets 0 to 3 must each fail, and 4 must give the
  // whole text. Changing how the writer groups its output changes these numbers.
  for (int budget = 0; budget < 4; ++budget) {
    SCOPED_TRACE(budget);
    FailingSink sink(budget);
    auto written = write_manifest_json(m, sink);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().render(), "disk full");
    EXPECT_EQ(whole.substr(0, sink.text.size()), sink.text);
  }
  FailingSink enough(4);
  EXPECT_TRUE(write_manifest_json(m, enough).has_value());
  EXPECT_EQ(enough.text, whole);
}

}  // namespace
}  // namespace ops
