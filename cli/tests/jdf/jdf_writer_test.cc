/*
 * Checks the XML that write_jdf makes from manifest pages. The tests build pages with block and
 * page; jdf runs them through a string sink and returns the text, while the tests of refusals and
 * sink errors call write_jdf themselves because they need its error. Time stamp and version are
 * arguments, so the output is the same on each run and can be compared byte for byte.
 */
#include "jdf/jdf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "run_program.h"
#include "support/test_paths.h"
#include "tool_oracle.h"

namespace cli {
namespace {

constexpr std::string_view kStamp = "2024-05-06T07:08:09";

ops::CutBlock block(double w, double h, ops::BlockTrf trf) { return {{w, h}, trf}; }

ops::ManifestPage page(ops::Face face, std::vector<ops::CutBlock> blocks,
                       std::array<float, 4> box = {0, 0, 612, 792}) {
  ops::ManifestPage p;
  p.face = face;
  p.cut_blocks = std::move(blocks);
  p.media_box = box;
  return p;
}

// out must outlive sink and xml, which write into it. gtest evaluates the streamed part only when
// the expectation fails, so error() is not called on a success.
std::string jdf(std::string_view path, const std::vector<ops::ManifestPage>& pages) {
  std::string out;
  corvel::StringSink sink(out);
  XmlWriter xml(sink);
  auto written = write_jdf(path, pages, kStamp, "6.277", xml);
  EXPECT_TRUE(written.has_value()) << written.error().render();
  return out;
}

// Compares with a golden file of data/; TAVELKIN_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& text, const std::string& name) {
  const std::string path = corvel::testing::project_path("cli/tests/data") + "/" + name;
  // With the variable set, the comparison below passes on whatever was just written, so the change
  // in the golden file has to be read by eye. The temporary stream closes at the end of its
  // statement, before read_file opens the file.
  if (std::getenv("TAVELKIN_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(text, testing::read_file(path)) << "golden file " << path;
}

// Front, back, front, front: layouts and sheets count the fronts and all
// pages, block names run on across pages, a front page without blocks has
// its part alone, and the path's markup and control characters are escaped.
TEST(JdfWriter, Golden) {
  const std::vector<ops::ManifestPage> pages = {
      page(ops::Face::Front,
           {block(0.1, 0.2, {1, 0, 0, 1, 36, 36}), block(100, 50, {0, 1, -1, 0, 200, -0.0}),
            block(595.2755905511812, 841.8897637795276, {1, 0, 0, 1, 1.0 / 3, 1e9})},
           {0, 0, 595.276f, 841.89f}),
      page(ops::Face::Back, {block(1, 1, {})}),
      page(ops::Face::Front,
           {block(10, 20, {1, 0, 0, 1, 0, 0}), block(30, 40, {-1, 0, 0, -1, 5, 6})},
           {-0.0f, 0, 1e-7f, 0.5f}),
      page(ops::Face::Front, {}),
  };
  // The characters after \xa9 and \x01 are no hex digits; one that was would become part of the
  // escape.
  const std::string text = jdf("C:\\jobs\\R&D\t<caf\xc3\xa9>\x01.pdf", pages);
  expect_golden(text, "cutting.jdf");
  testing::TempDir dir;
  const auto path = dir.write("cutting.jdf", text);
  // The parser's verdict does not depend on the golden file, so it still counts when that file is
  // being rewritten.
  const auto lint = corvel::testing::run_tool("xmllint --noout " + corvel::testing::quoted(path));
  EXPECT_EQ(lint.status, 0) << lint.output;
  // The front pages have 3, 2 and 0 blocks, which makes 5; the back page's block must not appear.
  // The elements are in the JDF default namespace, where a plain CutBlock in XPath would match
  // nothing, hence local-name().
  const auto blocks = corvel::testing::run_tool(
      "xmllint --xpath 'count(//*[local-name()=\"CutBlock\"])' " + corvel::testing::quoted(path));
  EXPECT_EQ(blocks.output, "5\n");
}

// A back page adds neither a resource nor a link, so both pools stay empty elements even though
// the page has a block.
TEST(JdfWriter, BackFacesOnly) {
  EXPECT_EQ(
      jdf("b.pdf", {page(ops::Face::Back, {block(1, 1, {})})}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<JDF ID=\"Cut b.pdf\" xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" Version=\"1.2\" "
      "Type=\"Cutting\" Status=\"Waiting\" JobID=\"Cut b.pdf\" JobPartID=\"CutOnly_Sheets\">\n"
      "  <AuditPool>\n"
      "    <Created AgentName=\"Tavelkin\" AgentVersion=\"6.277\" "
      "TimeStamp=\"2024-05-06T07:08:09\" />\n"
      "  </AuditPool>\n"
      "  <ResourcePool />\n"
      "  <ResourceLinkPool />\n"
      "</JDF>");
}

// Numbers are the shortest digits of the 32-bit float without exponent or
// a fraction when whole; negative zero is "0".
TEST(JdfWriter, Numbers) {
  struct Case {
    double value;
    const char* want;
  };
  // Rounding to float explains the odd cases. -1e-50 and -1e-46 are less than half the smallest
  // float, about 1.4e-45, so they become negative zero and print as "0". 123456789 becomes the
  // float 123456792; the shortest digits that still name it are 12345679, filled up with a zero to
  // 123456790.
  for (const Case& c : {
           Case{0.0, "0"},
           Case{-0.0, "0"},
           Case{-1e-50, "0"},
           Case{-1e-46, "0"},
           Case{612.0, "612"},
           Case{0.5, "0.5"},
           Case{-0.5, "-0.5"},
           Case{0.1, "0.1"},
           Case{595.276, "595.276"},
           Case{123456789.0, "123456790"},
           Case{1e-7, "0.0000001"},
           Case{3e12, "3000000000000"},
       }) {
    SCOPED_TRACE(c.want);
    const std::string text = jdf("a.pdf", {page(ops::Face::Front, {block(c.value, 1, {})})});
    // The quote before the number and the " 1" of the height after it pin the whole number, so a
    // wanted "0" cannot match the start of "0.5".
    EXPECT_NE(text.find("BlockSize=\"" + std::string(c.want) + " 1\""), std::string::npos) << text;
  }
}

// A number that is not finite would tell the cutter nothing: the writer
// refuses it before writing anything. Back faces are not read.
TEST(JdfWriter, RefusesNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<ops::ManifestPage> pages;
    const char* error;
  };
  // 1e39 is finite as a double but above the largest float, about 3.4e38, so it turns infinite
  // when narrowed. Its page comes after a back page and is still called page 2: the number in the
  // message counts all pages, from 1.
  for (const Case& c : {
           Case{"media box",
                {page(ops::Face::Front, {}, {0, 0, nan, 1})},
                "Page 1 has a box or cut block number that is not finite"},
           Case{"block size beyond a float",
                {page(ops::Face::Back, {}), page(ops::Face::Front, {block(1e39, 1, {})})},
                "Page 2 has a box or cut block number that is not finite"},
           Case{"matrix",
                {page(ops::Face::Front, {block(1, 1, {1, 0, 0, 1, -inf, 0})})},
                "Page 1 has a box or cut block number that is not finite"},
       }) {
    SCOPED_TRACE(c.name);
    std::string out;
    corvel::StringSink sink(out);
    XmlWriter xml(sink);
    auto written = write_jdf("a.pdf", c.pages, kStamp, "6.277", xml);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().render(), c.error);
    EXPECT_EQ(out, "");
  }
  std::string out;
  corvel::StringSink sink(out);
  XmlWriter xml(sink);
  const std::vector<ops::ManifestPage> back = {page(ops::Face::Back, {}, {nan, 0, 0, 0})};
  EXPECT_TRUE(write_jdf("a.pdf", back, kStamp, "1", xml).has_value());
}

class RefusingSink final : public corvel::ByteSink {
 public:
  corvel::Result<void> write(std::string_view) override {
    return corvel::Error::io(corvel::ErrorKind::WriteZero, "disk full");
  }
};

TEST(JdfWriter, ReturnsTheSinkError) {
  RefusingSink sink;
  XmlWriter xml(sink);
  // The sink's error has to come back through XmlWriter as the result of write_jdf, with no words
  // added around it.
  std::vector<ops::ManifestPage> pages(2000, page(ops::Face::Front, {block(1, 2, {})}));
  auto written = write_jdf("a.pdf", pages, kStamp, "6.277", xml);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().render(), "disk full");
}

}  // namespace
}  // namespace cli
