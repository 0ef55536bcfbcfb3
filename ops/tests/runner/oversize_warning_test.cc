// An imposing step that places pages larger than their cell logs one
// warning naming the step, how many pages and the first one's size; the
// sheets it writes are the same either way.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "runner/step_runner.h"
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
                 const std::string& where = "they extend past the paper") {
  return step + ": " + rest + "; " + where + ": set scale, or Resize first";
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

// Every document of the step counts into its one line, which names the
// step by its place in the file.
TEST(OversizeWarning, CountsOverAllDocumentsOfTheStep) {
  EXPECT_EQ(warnings_of(OpValues::make<StepKind::Grid>(sheet(300, 400)), books(2, 3), 2),
            std::vector<std::string>{line(
                "step 3 (Grid)", "6 pages are larger than their cell (200 x 300 in 150 x 400)")});
}

}  // namespace
}  // namespace ops
