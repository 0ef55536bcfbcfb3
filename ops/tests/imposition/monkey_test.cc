// The Monkey layout over generated books of numbered pages: which page sits
// on which sheet (pdftotext), the sheets' boxes and turns (pdfinfo) and the
// manifest.
#include "imposition/monkey.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "support/layout_books.h"

namespace ops {
namespace {

using testing::face_pages;
using testing::page_infos;
using testing::PageInfo;
using testing::PageSize;
using testing::same_size_doc;
using testing::save_result;
using testing::sized_doc;
using Faces = std::vector<std::vector<int>>;

// Two 100 x 100 pages a row, one row a sheet, with room left at the right.
ImposeValues small_sheet(PageOrder order) {
  ImposeValues v;
  v.layout = ImposeLayout::Monkey;
  v.page_order = order;
  v.double_sided = false;
  v.paper_width = 230;
  v.paper_height = 120;
  v.left_margin = 5;
  v.top_margin = 10;
  v.vertical_gutter_width = 10;
  v.horizontal_gutter_width = 10;
  return v;
}

struct Result {
  std::filesystem::path path;
  std::vector<ManifestPage> manifest;
  std::vector<StepProgress> events;
};

Result run_monkey(InputDoc input, const ImposeValues& v, const std::string& name) {
  Result run;
  auto out = monkey(std::move(input), v, [&run](StepProgress e) { run.events.push_back(e); });
  EXPECT_TRUE(out.has_value()) << out.error().render();
  if (!out) return run;
  run.path = save_result(*out, name);
  run.manifest = out->manifest;
  return run;
}

TEST(Monkey, TurnsTheSheetWhereThatPlacesMore) {
  ImposeValues v;
  v.page_order = PageOrder::Sequential;
  v.double_sided = false;
  v.paper_width = 510;
  v.paper_height = 410;
  v.left_margin = 10;
  v.top_margin = 10;
  const Result run = run_monkey(same_size_doc(4, 300, 200), v, "worked");
  // The sheet is shown in the paper's own orientation, the content turned:
  // the first row's upright page reads turned, the second row's turned
  // pages read upright (or upside down).
  const auto labels = testing::face_labels(run.path);
  ASSERT_EQ(labels.size(), 2u);
  std::map<int, int> turns;
  for (const testing::Label& l : labels[0]) turns[l.page] = l.turns;
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[1] % 2, 1);
  EXPECT_EQ(turns[2] % 2, 0);
  EXPECT_EQ(turns[3], turns[2]);
  EXPECT_EQ(face_pages(run.path)[1], (std::vector<int>{4}));
  const std::vector<PageInfo> info = page_infos(run.path);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0].rotation, 270);
  EXPECT_EQ(info[0].media, (std::array<double, 4>{0, 0, 410, 510}));
  ASSERT_EQ(run.manifest.size(), 2u);
  EXPECT_EQ(run.manifest[0].media_box, (std::array<float, 4>{0, 0, 410, 510}));
  EXPECT_EQ(run.manifest[0].page_number, 1u);
  EXPECT_EQ(run.manifest[1].page_number, 2u);
  EXPECT_EQ(testing::manifest_sources(run.manifest), (Faces{{1, 2, 3}, {4}}));
}

TEST(Monkey, SequentialOrder) {
  const PageOrder seq = PageOrder::Sequential;
  struct Case {
    const char* name;
    std::vector<PageSize> sizes;
    int repeat;
    Faces expected;
  };
  const std::vector<PageSize> two = {{100, 100}, {100, 100}};
  const Case cases[] = {
      {"repeat3", two, 3, {{1, 1}, {1, 2}, {2, 2}}},
      {"repeat1", two, 1, {{1, 2}}},
      {"repeat0", two, 0, {{1, 2}}},
      {"repeat-1", two, -1, {{1, 2}}},
      {"repeat-min", two, INT_MIN, {{1, 2}}},
      // Wider than the sheet's room either way: alone, upright; the small
      // ones follow on the next sheet.
      {"large-first", {{300, 100}, {100, 100}, {100, 100}}, 1, {{1}, {2, 3}}},
      {"large-between", {{100, 100}, {300, 100}, {100, 100}}, 1, {{1}, {2}, {3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImposeValues v = small_sheet(seq);
    v.repeat = c.repeat;
    const Result run = run_monkey(sized_doc(c.sizes), v, c.name);
    EXPECT_EQ(face_pages(run.path), c.expected);
    EXPECT_EQ(testing::manifest_sources(run.manifest), c.expected);
    for (const PageInfo& info : page_infos(run.path)) EXPECT_EQ(info.rotation, 0);
    ASSERT_EQ(run.manifest.size(), c.expected.size());
    std::vector<StepProgress> sheets;
    for (const StepProgress& e : run.events) {
      if (e.kind == StepProgress::Kind::Sheet) sheets.push_back(e);
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      EXPECT_EQ(sheets[i], StepProgress::sheet(static_cast<std::uint32_t>(i)));
    }
    EXPECT_EQ(sheets.size(), c.expected.size());
  }
}

TEST(Monkey, StepAndRepeatFacesAndMirroring) {
  struct Case {
    const char* name;
    bool double_sided;
    PageDirection direction;
    bool center;
    std::vector<double> trim_left;  // per sheet
    std::vector<Face> faces;
  };
  const auto ltr = PageDirection::LeftToRight;
  const auto rtl = PageDirection::RightToLeft;
  const Face F = Face::Front;
  const Face B = Face::Back;
  // The block of two cells is 210 wide: at the left margin 5, or mirrored
  // against the right one at 230 - 210 - 5 = 15; centred at 10.
  const Case cases[] = {
      {"single", false, ltr, false, {5, 5, 5}, {F, F, F}},
      {"double", true, ltr, false, {5, 15, 5}, {F, B, F}},
      {"double-rtl", true, rtl, false, {15, 5, 15}, {F, B, F}},
      {"single-rtl", false, rtl, false, {15, 15, 15}, {F, F, F}},
      {"double-center", true, ltr, true, {10, 10, 10}, {F, B, F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImposeValues v = small_sheet(PageOrder::StepAndRepeat);
    v.double_sided = c.double_sided;
    v.direction = c.direction;
    v.center = c.center;
    v.repeat = 7;  // plays no part here
    const Result run = run_monkey(same_size_doc(3, 100, 100), v, c.name);
    EXPECT_EQ(face_pages(run.path), (Faces{{1, 1}, {2, 2}, {3, 3}}));
    const std::vector<PageInfo> info = page_infos(run.path);
    ASSERT_EQ(info.size(), 3u);
    ASSERT_EQ(run.manifest.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(info[s].trim[0], c.trim_left[s]) << "sheet " << s;
      EXPECT_EQ(info[s].trim[2], c.trim_left[s] + 210) << "sheet " << s;
      // Top margin 10 (or centred: (120 - 100) / 2 = 10 too).
      EXPECT_EQ(info[s].trim[3], 110) << "sheet " << s;
      EXPECT_EQ(run.manifest[s].face, c.faces[s]);
      EXPECT_EQ(run.manifest[s].media_box, (std::array<float, 4>{0, 0, 230, 120}));
    }
  }
}

// Pulled from the document, pages are laid out at their trim size: two
// 120-point pages trimmed to 100 share a sheet that holds only one of them
// untrimmed.
TEST(Monkey, BleedsPulledFromTheDocument) {
  const std::string bytes = testing::sized_book_bytes(
      {{120, 120}, {120, 120}}, [](int, PageSize) { return std::string(); },
      "/TrimBox [10 10 110 110]");
  struct Case {
    const char* name;
    Bleeds bleeds;
    Faces faces;
    double used_width;
  };
  const Case cases[] = {{"pulled", Bleeds::PullFromDoc, {{1, 2}}, 210},
                        {"none", Bleeds::NoBleeds, {{1}, {2}}, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImposeValues v = small_sheet(PageOrder::Sequential);
    v.paper_height = 140;
    v.bleeds.bleeds = c.bleeds;
    const Result run = run_monkey(testing::doc_of(bytes), v, c.name);
    EXPECT_EQ(face_pages(run.path), c.faces);
    const std::vector<PageInfo> info = page_infos(run.path);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0].trim[0], 5);
    EXPECT_EQ(info[0].trim[2] - info[0].trim[0], c.used_width);
  }
}

// A document without pages is refused as every other layout refuses it:
// a PDF of no sheets is one that readers call broken.
TEST(Monkey, NoPagesAreRefused) {
  for (PageOrder order : {PageOrder::Sequential, PageOrder::StepAndRepeat}) {
    SCOPED_TRACE(static_cast<int>(order));
    auto refused = monkey(sized_doc({}), small_sheet(order), nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().render(), "The document has no pages to impose");
  }
}

TEST(Monkey, Refusals) {
  ImposeValues stack = small_sheet(PageOrder::Stack);
  auto refused = monkey(same_size_doc(2, 100, 100), stack, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "monkey() should not be called with PageOrder::Stack.  Instead, call impose().");

  // Pages times copies beyond the engine's budget: refused before copying.
  ImposeValues huge = small_sheet(PageOrder::Sequential);
  huge.repeat = INT_MAX;
  auto too_many = monkey(same_size_doc(10, 100, 100), huge, nullptr);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error().render(),
            "10 pages repeated 2147483647 times would place more than 349525 pages");
}

}  // namespace
}  // namespace ops
