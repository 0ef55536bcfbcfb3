// An imposing step that places pages larger than their cell logs one
// warning per document, naming the step, the document and the first such
// page, how many pages and the first one's size; the sheets it writes are
// the same either way.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "runner/step_runner.h"
#include "support/marks_docs.h"
#include "support/saved_doc.h"
#include "support/warning_log.h"

namespace ops {
namespace {

using testing::WarningLog;

// Books of 200 x 300 pages.
std::vector<InputDoc> books(std::size_t count, std::uint64_t pages) {
  std::vector<InputDoc> docs;
  for (std::size_t i = 0; i < count; ++i) {
    docs.push_back(
        testing::book_doc(pages, "book" + std::to_string(i) + ".pdf", "/MediaBox [0 0 200 300]"));
  }
  return docs;
}

std::vector<std::string> warnings_of(const OpValues& step, std::vector<InputDoc> docs,
                                     std::size_t index = 0) {
  WarningLog log;
  StickerShapes shapes;
  auto done = run_step(
      step, std::move(docs), nullptr, shapes, [](std::size_t n) { return std::string(n, 'a'); },
      [](StepProgress) {}, index);
  EXPECT_TRUE(done.has_value()) << done.error().render();
  return log.messages();
}

ImposeValues sheet(double width, double height, std::int32_t columns = 2, std::int32_t rows = 1) {
  ImposeValues v;
  v.paper_width = width;
  v.paper_height = height;
  v.columns = columns;
  v.rows = rows;
  v.double_sided = false;
  return v;
}

std::string line(const std::string& step, const std::string& rest,
                 const std::string& where = "they extend past the paper",
                 const std::string& file_and_page = "book0.pdf: page 1") {
  return step + ": " + file_and_page + ": " + rest + "; " + where + ": set scale, or Resize first";
}

TEST(OversizeWarning, OneLinePerStepThatPlacesPagesPastTheirCell) {
  ImposeValues scaled = sheet(300, 400);
  scaled.scale = true;
  ImposeValues scaled_bled = scaled;
  scaled_bled.bleeds = BleedValues{Bleeds::Fixed, 10, 10};
  // Pages that fit the paper, not the margins.
  ImposeValues margins = sheet(420, 320);
  margins.left_margin = 20;
  margins.top_margin = 20;
  margins.center = true;
  ImposeValues stacked = sheet(150, 250);
  stacked.page_order = PageOrder::Stack;
  CalendarValues calendar;
  calendar.impose = sheet(400, 500);
  NupBookValues nup;
  nup.nup = 4;
  struct Case {
    std::string name;
    OpValues step;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"grid that fits", OpValues::make<StepKind::Grid>(sheet(400, 300)), {}},
      {"grid",
       OpValues::make<StepKind::Grid>(sheet(300, 400)),
       {line("step 1 (Grid)", "2 pages are larger than their cell (200 x 300 in 150 x 400)")}},
      {"grid in the margins",
       OpValues::make<StepKind::Grid>(margins),
       {line("step 1 (Grid)", "2 pages are larger than their cell (200 x 300 in 190 x 280)",
             "they reach into the margins")}},
      {"grid scaled", OpValues::make<StepKind::Grid>(scaled), {}},
      {"grid scaled with fixed bleeds", OpValues::make<StepKind::Grid>(scaled_bled), {}},
      {"cards",
       OpValues::make<StepKind::Cards>(sheet(150, 400)),
       {line("step 1 (Cards)", "2 pages are larger than their cell (200 x 300 in 150 x 400)")}},
      // The blank pages that complete the booklet are not counted.
      {"booklet",
       OpValues::make<StepKind::Booklet>(sheet(300, 400)),
       {line("step 1 (Booklet)", "2 pages are larger than their cell (200 x 300 in 150 x 400)")}},
      {"monkey",
       OpValues::make<StepKind::Monkey>(sheet(150, 250)),
       {line("step 1 (Monkey)", "2 pages are larger than their cell (200 x 300 in 150 x 250)")}},
      {"monkey stacked",
       OpValues::make<StepKind::Monkey>(stacked),
       {line("step 1 (Monkey)", "2 pages are larger than their cell (200 x 300 in 150 x 250)")}},
      {"monkey turned", OpValues::make<StepKind::Monkey>(sheet(310, 210)), {}},
      // Turned pages on the turned sheet, in 14.4 point margins.
      {"calendar",
       OpValues::make<StepKind::Calendar>(calendar),
       {line("step 1 (Calendar)",
             "2 pages are larger than their cell (300 x 200 in 235.6 x 371.2)")}},
      // The sheets of a NupBook are made to the pages' size.
      {"nupbook", OpValues::make<StepKind::NupBook>(nup), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(warnings_of(c.step, books(1, 2)), c.lines);
  }
}

// After a Merge each file with pages larger than their cell has its own
// line, naming its first such page; a blank page that a step added shows
// nothing and is never counted or named, whatever its size.
TEST(OversizeWarning, EachFileNamedWithItsOwnPages) {
  const std::string a5 = "/MediaBox [0 0 419.53 595.28]";
  const std::string big = "/MediaBox [0 0 900 1300]";
  const std::string a4_wide = "/MediaBox [0 0 841.89 595.28]";
  const auto doc = [](std::vector<std::string> pages, const std::string& name) {
    auto input = make_input_doc(testing::numbered_doc(pages, "", {}, name));
    EXPECT_TRUE(input.has_value()) << input.error().render();
    return std::move(*input);
  };
  ImposeValues a4 = sheet(841.89, 595.28);
  a4.center = true;
  const std::string one = "1 page is larger than its cell (900 x 1300 in 420.9 x 595.2)";

  std::vector<InputDoc> inputs;
  inputs.push_back(doc({a5, a5}, "c.pdf"));
  inputs.push_back(doc({a5, big}, "d.pdf"));
  inputs.push_back(doc({a5, big, a5}, "b.pdf"));
  StickerShapes shapes;
  const auto names = [](std::size_t n) { return std::string(n, 'a'); };
  auto merged = run_step(OpValues::make<StepKind::Merge>({}), std::move(inputs), nullptr, shapes,
                         names, [](StepProgress) {}, 0);
  ASSERT_TRUE(merged.has_value()) << merged.error().render();
  EXPECT_EQ(warnings_of(OpValues::make<StepKind::Booklet>(a4), std::move(*merged), 1),
            (std::vector<std::string>{
                line("step 2 (Booklet)", one, "it extends past the paper", "d.pdf: page 2"),
                line("step 2 (Booklet)", one, "it extends past the paper", "b.pdf: page 2")}));

  for (const OpValues& layout :
       {OpValues::make<StepKind::Booklet>(a4), OpValues::make<StepKind::Grid>(a4)}) {
    SCOPED_TRACE(layout.kind_name());
    std::vector<InputDoc> wide_first;
    wide_first.push_back(doc({a4_wide, a5, a5, a5, a5, a5, a5, a5}, "big1.pdf"));
    auto blanked = run_step(OpValues::make<StepKind::Shuffle>({"x, 2-8"}), std::move(wide_first),
                            nullptr, shapes, names, [](StepProgress) {}, 0);
    ASSERT_TRUE(blanked.has_value()) << blanked.error().render();
    EXPECT_EQ(warnings_of(layout, std::move(*blanked), 1), std::vector<std::string>{});
  }
}

// A page that a Shuffle moved is named by its number in its file, as the
// manifest's source pages give it, not by its place in the document.
TEST(OversizeWarning, NamesAMovedPageByItsNumberInItsFile) {
  const std::string a5 = "/MediaBox [0 0 419.53 595.28]";
  const std::string big = "/MediaBox [0 0 900 1300]";
  ImposeValues a4 = sheet(841.89, 595.28);
  a4.center = true;
  const std::string one = "1 page is larger than its cell (900 x 1300 in 420.9 x 595.2)";
  StickerShapes shapes;
  const auto names = [](std::size_t n) { return std::string(n, 'a'); };
  for (const OpValues& layout :
       {OpValues::make<StepKind::Booklet>(a4), OpValues::make<StepKind::Grid>(a4)}) {
    SCOPED_TRACE(layout.kind_name());
    auto input = make_input_doc(testing::numbered_doc({big, a5, a5, a5, a5, a5}, "", {}, "big.pdf"));
    ASSERT_TRUE(input.has_value()) << input.error().render();
    std::vector<InputDoc> docs;
    docs.push_back(std::move(*input));
    auto shuffled = run_step(OpValues::make<StepKind::Shuffle>({"2-3, 1, 4-6"}), std::move(docs),
                             nullptr, shapes, names, [](StepProgress) {}, 0);
    ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
    EXPECT_EQ(warnings_of(layout, std::move(*shuffled), 1),
              (std::vector<std::string>{line("step 2 (" + std::string(layout.kind_name()) + ")",
                                             one, "it extends past the paper",
                                             "big.pdf: page 1")}));
  }
}

// Each document of the step has its own line, which names the step by its
// place in the file; past kDocumentWarningsShown lines the rest are counted.
TEST(OversizeWarning, OneLinePerDocumentOfTheStep) {
  const std::string three = "3 pages are larger than their cell (200 x 300 in 150 x 400)";
  const std::string where = "they extend past the paper";
  EXPECT_EQ(warnings_of(OpValues::make<StepKind::Grid>(sheet(300, 400)), books(2, 3), 2),
            (std::vector<std::string>{line("step 3 (Grid)", three, where, "book0.pdf: page 1"),
                                      line("step 3 (Grid)", three, where, "book1.pdf: page 1")}));

  const std::vector<std::string> many =
      warnings_of(OpValues::make<StepKind::Grid>(sheet(300, 400)), books(23, 3));
  ASSERT_EQ(many.size(), 21u);
  EXPECT_EQ(many[19], line("step 1 (Grid)", three, where, "book19.pdf: page 1"));
  EXPECT_EQ(many[20], "step 1 (Grid): 3 more warnings of this step not shown");
}

// The page named is the document's first one larger than its cell, as the
// step was handed the document: a calendar that repeats and halves its
// pages before placing them names the page as it was given.
TEST(OversizeWarning, NamesTheFirstPageLargerThanItsCell) {
  const std::string small = "/MediaBox [0 0 100 100]";
  const std::string large = "/MediaBox [0 0 200 300]";
  const std::string wide = "/MediaBox [0 0 600 300]";
  CalendarValues full;
  full.impose = sheet(400, 500);
  full.input_layout = InputLayout::FullSheet;
  struct Case {
    std::string name;
    OpValues step;
    std::vector<std::string> pages;
    std::string line;
  };
  const Case cases[] = {
      {"grid",
       OpValues::make<StepKind::Grid>(sheet(300, 400)),
       {small, large, large},
       line("step 1 (Grid)", "2 pages are larger than their cell (200 x 300 in 150 x 400)",
            "they extend past the paper", "mixed.pdf: page 2")},
      {"monkey",
       OpValues::make<StepKind::Monkey>(sheet(150, 250)),
       {small, small, large},
       line("step 1 (Monkey)", "1 page is larger than its cell (200 x 300 in 150 x 250)",
            "it extends past the paper", "mixed.pdf: page 3")},
      // Arranged, page 3 is the fourth and fifth page, turned and halved
      // at its own width: 150 x 600 each.
      {"full-sheet calendar",
       OpValues::make<StepKind::Calendar>(full),
       {small, small, wide},
       line("step 1 (Calendar)", "2 pages are larger than their cell (150 x 600 in 250 x 400)",
            "they extend past the paper", "mixed.pdf: page 3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto input = make_input_doc(testing::numbered_doc(c.pages, "", {}, "mixed.pdf"));
    ASSERT_TRUE(input.has_value()) << input.error().render();
    std::vector<InputDoc> docs;
    docs.push_back(std::move(*input));
    EXPECT_EQ(warnings_of(c.step, std::move(docs)), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace ops
