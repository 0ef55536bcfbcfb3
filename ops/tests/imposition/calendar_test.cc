// Calendars over generated books: faces and turns read with pdftotext, the
// margins with pdfinfo, the halves of full-sheet pages as pixels.
#include "imposition/calendar.h"

#include <gtest/gtest.h>

#include <set>

#include "support/image_oracles.h"
#include "support/layout_books.h"

namespace ops {
namespace {

using testing::face_labels;
using testing::page_infos;
using testing::PageInfo;
using testing::PageSize;
using testing::same_size_doc;
using testing::save_result;

CalendarValues calendar(InputLayout layout, bool back_cover = false) {
  CalendarValues v;
  v.input_layout = layout;
  v.rotate_back_cover = back_cover;
  v.impose.paper_width = 842;
  v.impose.paper_height = 595;
  v.impose.left_margin = 50;  // not used: the calendar sets its own
  v.impose.top_margin = 70;
  v.impose.layout = ImposeLayout::Grid;  // imposed as a saddle all the same
  v.impose.columns = 3;
  v.impose.rows = 3;
  v.impose.double_sided = true;
  v.impose.sheets_per_saddle = 0;
  return v;
}

TEST(Calendar, HalfSheetTurnsAndMargins) {
  struct Case {
    const char* name;
    bool back_cover;
    bool center;
  };
  const Case cases[] = {{"half", false, false}, {"half-back-cover", true, false},
                        {"half-center", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarValues v = calendar(InputLayout::HalfSheet, c.back_cover);
    v.impose.center = c.center;
    auto out = make_calendar(same_size_doc(12, 400, 280), v, nullptr);
    ASSERT_TRUE(out.has_value()) << out.error().render();
    ASSERT_EQ(out->manifest.size(), 6u);
    for (const ManifestPage& page : out->manifest) EXPECT_EQ(page.cut_blocks.size(), 1u);
    const auto path = save_result(*out, c.name);
    // Every page is turned one way, the back cover (with the option) the
    // other way.
    std::set<int> seen;
    int other_turns = -1;
    for (const auto& face : face_labels(path)) {
      for (const testing::Label& label : face) {
        seen.insert(label.page);
        if (label.page == 12 && c.back_cover) continue;
        if (other_turns < 0) other_turns = label.turns;
        EXPECT_EQ(label.turns, other_turns) << "page " << label.page;
        EXPECT_EQ(label.turns % 2, 1) << "page " << label.page;
      }
      for (const testing::Label& label : face) {
        if (label.page == 12 && c.back_cover) {
          EXPECT_EQ(label.turns, (other_turns + 2) % 4);
        }
      }
    }
    EXPECT_EQ(seen.size(), 12u);
    // The paper is turned: 595 wide, 842 high. The block of two turned
    // pages is 560 x 400: at 14.4 from the left and the top, or centred.
    const std::vector<PageInfo> info = page_infos(path);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0].media, (std::array<double, 4>{0, 0, 595, 842}));
    const double left = c.center ? (595 - 560) / 2.0 : 14.4;
    const double top = c.center ? 842 - (842 - 400) / 2.0 : 842 - 14.4;
    EXPECT_NEAR(info[0].trim[0], left, 1e-3);
    EXPECT_NEAR(info[0].trim[3], top, 1e-3);
  }
}

// A spread of 400 x 300 whose top half is blue and bottom half red: turned
// for the calendar its top is at the left, so each kept half is one colour.
std::string spread_book(int pages) {
  const std::vector<PageSize> sizes(static_cast<std::size_t>(pages), {400, 300});
  return testing::sized_book_bytes(sizes, [](int, PageSize) {
    return std::string("1 0 0 rg 0 0 400 150 re f 0 0 1 rg 0 150 400 150 re f");
  });
}

TEST(Calendar, FullSheetHalves) {
  for (int pages : {14, 4}) {
    SCOPED_TRACE(pages);
    auto out = make_calendar(testing::doc_of(spread_book(pages)),
                             calendar(InputLayout::FullSheet), nullptr);
    ASSERT_TRUE(out.has_value()) << out.error().render();
    // 28 halves, two a face; months beyond the document come out blank.
    ASSERT_EQ(out->manifest.size(), 14u);
    std::set<int> sources;
    std::size_t named = 0;
    for (const ManifestPage& page : out->manifest) {
      EXPECT_EQ(page.cut_blocks.size(), 1u);
      for (const SourcePage& s : page.source_pages) sources.insert(static_cast<int>(s.page_number));
      named += page.source_pages.size();
    }
    EXPECT_EQ(named, 2 + 2 * static_cast<std::size_t>(pages - 1));
    EXPECT_EQ(static_cast<int>(sources.size()), pages);
    const auto path = save_result(*out, "full" + std::to_string(pages));
    const std::vector<PageInfo> info = page_infos(path);
    // No margin and no gutter: two halves of 150 x 400 centred.
    EXPECT_NEAR(info[0].trim[0], (595 - 300) / 2.0, 1e-3);
    EXPECT_NEAR(info[0].trim[2], (595 + 300) / 2.0, 1e-3);
    // The first face holds the cover's two halves: the left half of the
    // turned page (blue) closes the list, its right half (red) opens it.
    const corvel::testing::Raster face = corvel::testing::render_page(path);
    ASSERT_EQ(face.width, 595);
    const int y_top = (842 - 400) / 2;
    for (int y : {y_top + 5, y_top + 200, y_top + 395}) {
      for (int x : {151, 220, 294}) EXPECT_EQ(face.at(x, y), (std::array<int, 3>{0, 0, 255}));
      for (int x : {301, 370, 444}) EXPECT_EQ(face.at(x, y), (std::array<int, 3>{255, 0, 0}));
    }
    EXPECT_EQ(face.at(100, 400), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(face.at(500, 400), (std::array<int, 3>{255, 255, 255}));
  }
}

TEST(Calendar, Refusals) {
  struct Case {
    InputLayout layout;
    int pages;
    const char* message;
  };
  const Case cases[] = {
      {InputLayout::FullSheet, 15, "fullSheet calendars take at most 14 pages; found 15"},
      {InputLayout::FullSheet, 0, "The calendar has no pages"},
      {InputLayout::HalfSheet, 0, "The calendar has no pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto out = make_calendar(same_size_doc(c.pages, 400, 300), calendar(c.layout), nullptr);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().render(), c.message);
  }
}

}  // namespace
}  // namespace ops
