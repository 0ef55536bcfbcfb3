// A step given a page range leaves the other pages as they are, also when
// they share a box, a pattern or an annotation appearance with the pages it
// changes.
#include <gtest/gtest.h>

#include "runner/step_runner.h"
#include "support/geometry_pages.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

// Two pages: one /TrimBox object, one /Resources object whose tiling
// pattern fills the lower left of the page, and one appearance stream
// that each page's own annotation draws.
struct SharingPages {
  corvel::testing::PageTreeFile file;
  std::uint32_t trim = file.add("[40 40 560 740]");
  std::uint32_t pattern = file.add(
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
      "/YStep 20 /Resources << >> /Length 18 >>\nstream\n0 g 0 0 10 10 re f\nendstream");
  std::uint32_t resources = file.add("<< /Pattern << /P1 " + file.ref(pattern) + " >> >>");
  std::uint32_t appearance = file.add(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Length 19 >>\nstream\n0 g 0 0 100 "
      "50 re f\nendstream");

  std::string page_entries() {
    const std::uint32_t annot =
        file.add("<< /Type /Annot /Subtype /Square /Rect [300 600 400 650] /AP << /N " +
                 file.ref(appearance) + " >> >>");
    return "/MediaBox [0 0 612 792] /TrimBox " + file.ref(trim) + " /Annots [" + file.ref(annot) +
           "]";
  }
  InputDoc doc() {
    const std::uint32_t root = file.reserve();
    std::vector<std::uint32_t> kids;
    const std::string content = "/Pattern cs /P1 scn 0 0 200 200 re f";
    for (int i = 0; i < 2; ++i) {
      const std::uint32_t stream = file.add("<< /Length " + std::to_string(content.size()) +
                                            " >>\nstream\n" + content + "\nendstream");
      kids.push_back(file.add("<< /Type /Page /Parent " + file.ref(root) + " /Contents " +
                              file.ref(stream) + " /Resources " + file.ref(resources) + " " +
                              page_entries() + " >>"));
    }
    file.pages_node(root, kids, "2", 0, "");
    auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
    EXPECT_TRUE(input.has_value()) << input.error().render();
    return std::move(*input);
  }
};

// What a reader sees of one page's shared objects, references followed.
struct SharedView {
  std::vector<double> trim, pattern, appearance;
  bool operator==(const SharedView&) const = default;
};

SharedView shared_view(const corvel::testing::QpdfJson& json, std::size_t page) {
  const auto dict = json.object(json.pages()[page]);
  const auto patterns = json.at(json.at(dict, "/Resources"), "/Pattern");
  const auto annot = json.at(dict, "/Annots")[0];
  return {json.numbers(json.at(dict, "/TrimBox")),
          json.numbers(json.at(json.at(patterns, "/P1"), "/Matrix")),
          json.numbers(json.at(json.at(json.at(annot, "/AP"), "/N"), "/Matrix"))};
}

CutterMarksValues cutter_marks() {
  CutterMarksValues v;
  v.size = 10;
  v.margin = 5;
  v.page_range = "1";
  return v;
}

HeaderFooterValues header() {
  HeaderFooterValues v;
  v.text = "[page-number]";
  v.font_name = "Helvetica";
  v.font_size_in_points = 12;
  v.margins = 20;
  v.page_range = "1";
  return v;
}

TEST(RangeSharing, PagesLeftOutKeepWhatTheyShare) {
  const SharedView untouched{{40, 40, 560, 740}, {}, {}};
  ColorBarValues bars;
  bars.page_range = "1";
  bars.cmyk = true;
  bars.width = 10;
  bars.full_tone_rectangles = true;
  OverlayValues overlay;
  overlay.opacity_percent = 100;
  struct Case {
    const char* name;
    OpValues step;
    bool moves_page_one;  // whether page 1's own copies are mapped
    // Whether page 1's appearance is a new form that draws the old one
    // turned, placed as it stands (no /Matrix of its own).
    bool redrawn = false;
  };
  const Case cases[] = {
      {"Flip", OpValues::make<StepKind::Flip>(FlipValues{"1"}), true},
      {"Resize", OpValues::make<StepKind::Resize>(ResizeValues{306, 396, false, "1", 0}), true},
      {"Rotate 45", OpValues::make<StepKind::Rotate>(RotateValues{45, "1"}), true, true},
      {"Crop", OpValues::make<StepKind::Crop>(CropValues{10, 10, 10, 10, "1"}), false},
      {"Nudge", OpValues::make<StepKind::Nudge>(NudgeValues{{Nudge{NudgeTranslate{30, 0}, "1"}}}),
       true},
      {"Nudge cancelled on page 2",
       OpValues::make<StepKind::Nudge>(
           NudgeValues{{Nudge{NudgeTranslate{30, 0}, "all"}, Nudge{NudgeTranslate{-30, 0}, "2"}}}),
       true},
      {"ColorBar", OpValues::make<StepKind::ColorBar>(bars), false},
      {"CutterMarks", OpValues::make<StepKind::CutterMarks>(cutter_marks()), false},
      {"HeaderFooter", OpValues::make<StepKind::HeaderFooter>(header()), false},
      {"Overlay", OpValues::make<StepKind::Overlay>(overlay), false},
  };
  SharingPages before_fixture;
  InputDoc before = before_fixture.doc();
  const auto before_path = testing::saved(before, "range_sharing_before");
  const testing::GrayPage page_two = testing::render_gray(before_path, 2);
  ASSERT_GT(page_two.width, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharingPages fixture;
    std::vector<InputDoc> docs;
    docs.push_back(fixture.doc());
    // The overlay: one page, so only page 1 gets it.
    InputDoc extra = testing::pages_doc({testing::PageDef{"/MediaBox [0 0 50 50]"}});
    StickerShapes shapes;
    auto done = run_step(
        c.step, std::move(docs), &extra, shapes, [](std::size_t n) { return std::string(n, 'a'); },
        [](StepProgress) {});
    ASSERT_TRUE(done.has_value()) << done.error().render();
    ASSERT_EQ(done->size(), 1u);
    const auto path = testing::saved((*done)[0], "range_sharing");
    corvel::testing::QpdfJson json(path);
    ASSERT_TRUE(json.ok());
    ASSERT_EQ(json.pages().size(), 2u);
    EXPECT_EQ(shared_view(json, 1), untouched);
    const SharedView first = shared_view(json, 0);
    EXPECT_EQ(first.pattern.empty(), !c.moves_page_one);
    EXPECT_EQ(first.appearance.empty(), !c.moves_page_one || c.redrawn);
    EXPECT_EQ(testing::render_gray(path, 2).pixels, page_two.pixels);
  }
}

}  // namespace
}  // namespace ops
