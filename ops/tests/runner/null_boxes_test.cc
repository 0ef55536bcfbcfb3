// A page key whose value is null is a key that is absent: a page whose
// boxes and /Rotate are references to object 0 or to an object the file
// lacks reads as the same page without them, inheriting what its parent
// gives, in every step. So is a /CropBox, /TrimBox, /BleedBox or /ArtBox
// that is not a rectangle of four numbers, and reading one is a repair.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "logging/repair_tally.h"
#include "manifest/manifest_json.h"
#include "runner/step_runner.h"
#include "support/geometry_pages.h"
#include "support/page_tree_file.h"
#include "support/tool_oracle.h"

namespace ops {
namespace {

// Every kind with values that let it run on a two-page book, the kinds that
// need a second file or sticker shapes left out.
std::vector<OpValues> steps() {
  ImposeValues impose;
  impose.paper_width = 900;
  impose.paper_height = 700;
  impose.columns = 2;
  impose.rows = 1;
  ResizeValues resize;
  resize.paper_width = 400;
  resize.paper_height = 500;
  resize.bleeds = 9;
  NupBookValues nup;
  nup.nup = 2;
  HeaderFooterValues header;
  header.text = "Page {page}";
  header.font_name = "Helvetica";
  header.font_size_in_points = 10;
  header.margins = 12;
  ColorBarValues bar;
  bar.cmyk = true;
  bar.width = 10;
  bar.full_tone_rectangles = true;
  CalendarValues calendar;
  calendar.impose = impose;
  CropValues crop;
  crop.left = 5;
  crop.top = 5;
  return {OpValues::make<StepKind::Resize>(resize),
          OpValues::make<StepKind::Rotate>({45, ""}),
          OpValues::make<StepKind::Rotate>({90, ""}),
          OpValues::make<StepKind::Flip>({""}),
          OpValues::make<StepKind::Crop>(crop),
          OpValues::make<StepKind::Nudge>(NudgeValues{{Nudge{NudgeTranslate{5, 5}, ""}}}),
          OpValues::make<StepKind::Shuffle>({"2, x, 1"}),
          OpValues::make<StepKind::Split>({1}),
          OpValues::make<StepKind::Merge>(NoValues{}),
          OpValues::make<StepKind::Grid>(impose),
          OpValues::make<StepKind::Cards>(impose),
          OpValues::make<StepKind::Monkey>(impose),
          OpValues::make<StepKind::Booklet>(impose),
          OpValues::make<StepKind::NupBook>(nup),
          OpValues::make<StepKind::Calendar>(calendar),
          OpValues::make<StepKind::ToNumberedPages>(NoValues{}),
          OpValues::make<StepKind::HeaderFooter>(header),
          OpValues::make<StepKind::ColorBar>(bar),
          OpValues::make<StepKind::CutterMarks>(CutterMarksValues{}),
          OpValues::make<StepKind::ToggleLayers>(ToggleLayersValues{})};
}

// Two pages under a node with a MediaBox and a CropBox; `first` and
// `second` go into the pages' dictionaries, `file` may hold objects they
// refer to.
InputDoc two_page_book(corvel::testing::PageTreeFile& file, const std::string& first,
                       const std::string& second) {
  const std::uint32_t root = file.reserve();
  const std::uint32_t one = file.page(root, 1, first);
  const std::uint32_t two = file.page(root, 2, second);
  file.pages_node(root, {one, two}, "2", 0,
                  "/MediaBox [0 0 200 300] /CropBox [10 10 190 290] /Rotate 90");
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  return std::move(*input);
}

InputDoc two_page_book(const std::string& first, const std::string& second) {
  corvel::testing::PageTreeFile file;
  return two_page_book(file, first, second);
}

// What poppler reads in a saved result: its pages with their boxes and
// rotation. Results of the same bytes are checked and read once.
std::string pages_read(InputDoc& result, const std::string& folder) {
  static std::map<std::string, std::string> read;
  auto bytes = corvel::cos::Document::serialize(std::move(result.doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  if (!bytes) return "error: " + bytes.error().render();
  if (const auto known = read.find(*bytes); known != read.end()) return known->second;
  const auto path = corvel::testing::fresh_dir(folder) / "out.pdf";
  corvel::testing::write_file(path, *bytes);
  const auto check = corvel::testing::qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
  std::ostringstream out;
  std::istringstream info(
      corvel::testing::run_tool("pdfinfo -box -f 1 -l 99 " + corvel::testing::quoted(path))
          .output);
  for (std::string line; std::getline(info, line);) {
    if (line.starts_with("Page ") && line.find("File size") == std::string::npos) {
      out << line << "\n";
    }
  }
  return read.emplace(std::move(*bytes), out.str()).first->second;
}

// What the result shows, as poppler reads it: each document's pages with
// their boxes and rotation, and its manifest; or the error.
std::string outcome(const OpValues& step, InputDoc input, const std::string& folder) {
  std::vector<InputDoc> docs;
  docs.push_back(std::move(input));
  StickerShapes shapes;
  auto done = run_step(
      step, std::move(docs), nullptr, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {}, 0);
  if (!done) return "error: " + done.error().render();
  std::ostringstream out;
  for (InputDoc& result : *done) {
    std::string json;
    corvel::StringSink sink(json);
    Manifest manifest;
    manifest.out_files.push_back(OutFile{"", "", result.manifest});
    EXPECT_TRUE(write_manifest_json(manifest, sink).has_value());
    out << json << "\n" << pages_read(result, folder);
  }
  return out.str();
}

TEST(NullBoxes, ReadAsAbsentInEveryStep) {
  const std::string null_keys =
      "/MediaBox 0 0 R /CropBox 0 0 R /TrimBox 0 0 R /BleedBox 0 0 R /ArtBox 0 0 R /Rotate 0 0 R";
  for (const OpValues& step : steps()) {
    SCOPED_TRACE(step.kind_name());
    const std::string nulls =
        outcome(step, two_page_book(null_keys, "/CropBox 999 0 R /TrimBox 999 0 R"), "null_boxes");
    const std::string absent = outcome(step, two_page_book("", ""), "absent_boxes");
    EXPECT_EQ(nulls, absent);
    EXPECT_FALSE(nulls.starts_with("error: ")) << nulls;
  }
}

// The smallest values of a box that are no rectangle; "@" stands for a
// reference to an object whose body is `object`.
struct BadBoxCase {
  const char* what;
  std::string value;
  std::string object;
};

const BadBoxCase kBadBoxCases[] = {
    {"string", "(0 0 612 792)", ""},
    {"three numbers", "[0 0 612]", ""},
    {"five numbers", "[0 0 612 792 1]", ""},
    {"empty array", "[]", ""},
    {"dictionary", "<< /a 1 >>", ""},
    {"name", "/Letter", ""},
    {"number", "612", ""},
    {"array holding a null", "[0 0 400 null]", ""},
    {"array holding a string", "[0 0 (400) 500]", ""},
    {"array holding a reference to a string", "[0 0 400 @]", "(500)"},
    {"reference to a number", "@", "42"},
    {"reference to a dictionary", "@", "<< /a 1 >>"},
};

// One test a step, so that the result without boxes is made once for all
// the cases.
class BadBoxes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BadBoxes, ReadAsAbsentAndCountAsRepairs) {
  const OpValues step = steps()[GetParam()];
  const std::string absent = outcome(step, two_page_book("", ""), "absent");
  for (const BadBoxCase& c : kBadBoxCases) {
    SCOPED_TRACE(c.what);
    corvel::testing::PageTreeFile file;
    std::string value = c.value;
    if (!c.object.empty()) value.replace(value.find('@'), 1, file.ref(file.add(c.object)));
    std::string boxes;
    for (const char* key : {"CropBox", "TrimBox", "BleedBox", "ArtBox"}) {
      boxes += std::string(" /") + key + " " + value;
    }
    InputDoc input = two_page_book(file, boxes, "/CropBox " + value);
    const std::shared_ptr<corvel::logging::RepairTally> repairs = input.doc.repairs();
    ASSERT_NE(repairs, nullptr);
    EXPECT_GE(repairs->count(), 1U);
    EXPECT_EQ(outcome(step, std::move(input), "bad_boxes"), absent);
  }
}

// A step is named by its place in the list and its kind.
std::string step_name(const ::testing::TestParamInfo<std::size_t>& param) {
  return std::to_string(param.param) + "_" + std::string(steps()[param.param].kind_name());
}

INSTANTIATE_TEST_SUITE_P(Steps, BadBoxes, ::testing::Range<std::size_t>(0, steps().size()),
                         step_name);

TEST(BadBoxesRepairs, NoneForAWellFormedBook) {
  EXPECT_EQ(two_page_book("", "").doc.repairs()->count(), 0U);
}

// A /MediaBox no page may lack: one that is no rectangle refuses the
// document, naming it, though its parent holds a usable one.
TEST(BadMediaBox, IsRefusedThoughItsParentHoldsOne) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t one = file.page(root, 1, "/MediaBox (0 0 612 792)");
  file.pages_node(root, {one}, "1", 0, "/MediaBox [0 0 200 300]");
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_FALSE(input.has_value());
  EXPECT_EQ(input.error().render(), "page 1: /MediaBox: Type mismatch. Expected Rectangle, found string.");
}

}  // namespace
}  // namespace ops
