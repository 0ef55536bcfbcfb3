// Pages of mixed sizes on every face of a run: where each page lies, read
// back by pdftotext from words drawn at the pages' corners (and as pixels
// where the pages are turned or show no words). Every face of a run takes
// the same frame of slots, a booklet's pages lie against the fold and the
// pages of a back face lie behind those of its front.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "imposition/calendar.h"
#include "imposition/impose.h"
#include "imposition/nup_book.h"
#include "support/cell_pixels.h"
#include "support/engine_fixture.h"
#include "support/image_oracles.h"
#include "support/layout_books.h"
#include "support/read_file.h"
#include "support/shared_folder.h"

namespace ops {
namespace {

using testing::PageSize;

// The corner words are drawn at this size, 2 points in from the corners.
constexpr double kWordSize = 12;
constexpr double kInset = 2;
// Helvetica's ascent and the widths of "A" (and "B") and a digit, per
// point of size, as the readers measure them.
constexpr double kAscent = 0.718;
double corner_word_width(const std::string& word) {
  return (0.667 + 0.556 * static_cast<double>(word.size() - 1)) * kWordSize;
}

// Page k shows the word "Ak" from its lower-left corner and "Bk" ending
// at its upper-right corner. `extra` goes into page k's dictionary.
std::string cornered_book(const std::vector<PageSize>& sizes,
                          const std::map<int, std::string>& extra = {}) {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    const auto page = static_cast<std::uint32_t>(2 + 2 * k);
    const std::string word = "A" + std::to_string(k);
    const std::string high = "B" + std::to_string(k);
    const auto [w, h] = sizes[i];
    std::ostringstream text;
    text << "BT /F1 " << kWordSize << " Tf " << kInset << " " << kInset << " Td (" << word
         << ") Tj ET BT /F1 " << kWordSize << " Tf " << w - kInset - corner_word_width(word) << " "
         << h - kInset - kWordSize << " Td (" << high << ") Tj ET";
    b.stream(page + 1, "", text.str());
    const auto found = extra.find(k);
    std::ostringstream dict;
    dict << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << w << " " << h << "] /Contents "
         << page + 1 << " 0 R /Resources << /Font << /F1 3 0 R >> >> "
         << (found == extra.end() ? "" : found->second) << " >>";
    b.object(page, dict.str());
    kids += std::to_string(page) + " 0 R ";
  }
  b.object(2,
           "<< /Type /Pages /Count " + std::to_string(sizes.size()) + " /Kids [" + kids + "] >>");
  const std::uint64_t xref = b.xref_table();
  b.trailer("<< /Size " + std::to_string(2 * sizes.size() + 4) + " /Root 1 0 R >>", xref);
  return b.data();
}

// Where a page lies on a face, from the sheet's top-left corner (as
// pdftotext measures).
struct PageSpot {
  int page = 0;
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  double centre_x() const { return (left + right) / 2; }
  double centre_y() const { return (top + bottom) / 2; }
};

// The pages found on every face by their corner words (a page shown
// several times once per copy); a page scaled by the layout is measured
// by the width of its words.
std::vector<std::vector<PageSpot>> page_spots(const std::filesystem::path& pdf) {
  std::vector<std::vector<PageSpot>> faces;
  for (const auto& words : testing::page_words(pdf)) {
    std::vector<PageSpot> spots;
    for (const testing::Word& low : words) {
      if (low.text.size() < 2 || low.text[0] != 'A') continue;
      // A lower-left word is paired with the nearest upper-right word of
      // its page above and to the right of it.
      const std::string pair = "B" + low.text.substr(1);
      const testing::Word* high = nullptr;
      for (const testing::Word& w : words) {
        if (w.text != pair || !(w.x0 > low.x0 && w.y0 < low.y0)) continue;
        if (high == nullptr || w.x0 + low.y0 - w.y0 < high->x0 + low.y0 - high->y0) high = &w;
      }
      if (high == nullptr) continue;
      const double scale = (low.x1 - low.x0) / corner_word_width(low.text);
      const double ascent = kAscent * kWordSize * scale;
      spots.push_back(PageSpot{
          std::stoi(low.text.substr(1)), low.x0 - kInset * scale, high->x1 + kInset * scale,
          high->y0 + ascent - (kInset + kWordSize) * scale, low.y0 + ascent + kInset * scale});
    }
    faces.push_back(spots);
  }
  return faces;
}

struct SizedRun {
  std::filesystem::path path;
  std::vector<ManifestPage> manifest;
};

SizedRun impose_sizes(const std::string& bytes, const ImposeValues& v, const std::string& name) {
  testing::Cells cells = testing::cells_of(bytes);
  auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), v, nullptr);
  EXPECT_TRUE(sheets.has_value()) << sheets.error().render();
  if (!sheets) return {};
  return {corvel::testing::save_checked(std::move(sheets->doc), "mixed-sizes", name),
          std::move(sheets->pages)};
}

constexpr double kNear = 0.01;
const PageSize kPage{200, 300};

std::vector<PageSize> pages_with(int count, std::map<int, PageSize> odd) {
  std::vector<PageSize> sizes(static_cast<std::size_t>(count), kPage);
  for (auto [k, size] : odd) sizes[static_cast<std::size_t>(k - 1)] = size;
  return sizes;
}

ImposeValues booklet_on(double paper_width, double paper_height) {
  ImposeValues v = testing::booklet(0, false);
  v.paper_width = paper_width;
  v.paper_height = paper_height;
  v.vertical_gutter_width = 0;
  v.center = true;
  return v;
}

// An 8-page booklet of 200 x 300 pages with one page of another size: on
// every face the two pages' inner edges lie the face's gap apart about
// the fold, which is the sheet's centre when centred and mirrors from the
// front to the back otherwise; the pages are centred on one line along
// the fold, the same on every face.
TEST(MixedSizes, BookletPagesLieAgainstTheFold) {
  struct Case {
    const char* name;
    std::map<int, PageSize> odd;
    double gutter;
    double creep;
    bool center;
    double slot_width = 200;
    double slot_height = 300;
    // Page 1's trim lies this far inside its media box.
    double cover_bleed = 0;
  };
  const Case cases[] = {
      {"a smaller page, centred", {{3, {150, 200}}}, 0, 0, true},
      {"a smaller page at the margins", {{3, {150, 200}}}, 0, 0, false},
      {"a smaller page, with a gutter", {{6, {150, 200}}}, 20, 0, true},
      {"a smaller page, with creep", {{3, {150, 200}}}, 10, 4, false},
      {"a larger cover", {{1, {217, 317}}}, 0, 0, true, 217, 317},
      {"a cover with its bleed pulled", {{1, {217, 317}}}, 0, 0, true, 200, 300, 8.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImposeValues v = booklet_on(600, 400);
    v.vertical_gutter_width = c.gutter;
    v.page_creep = c.creep;
    v.center = c.center;
    std::map<int, std::string> extra;
    if (c.cover_bleed > 0) {
      v.bleeds.bleeds = Bleeds::PullFromDoc;
      extra[1] = "/TrimBox [8.5 8.5 208.5 308.5]";
    }
    const SizedRun run = impose_sizes(cornered_book(pages_with(8, c.odd), extra), v, "booklet");
    const auto faces = page_spots(run.path);
    ASSERT_EQ(faces.size(), 4u);
    // Two sheets of one saddle: the outer sheet's faces take the creep.
    const double creep[] = {c.creep, c.creep, 0, 0};
    for (std::size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE("face " + std::to_string(i + 1));
      ASSERT_EQ(faces[i].size(), 2u);
      std::vector<PageSpot> pair = faces[i];
      if (pair[0].left > pair[1].left) std::swap(pair[0], pair[1]);
      for (PageSpot& spot : pair) {
        if (spot.page != 1) continue;
        const double b = c.cover_bleed;
        spot = PageSpot{1, spot.left + b, spot.right - b, spot.top + b, spot.bottom - b};
      }
      const double gap = c.gutter + creep[i];
      const double block = 2 * c.slot_width + gap;
      double fold = 300;
      if (!c.center) {
        fold = i % 2 == 1 ? 600 - 20 - block + c.slot_width + gap / 2 : 20 + c.slot_width + gap / 2;
      }
      EXPECT_NEAR(pair[0].right, fold - gap / 2, kNear);
      EXPECT_NEAR(pair[1].left, fold + gap / 2, kNear);
      for (const PageSpot& spot : pair) {
        EXPECT_NEAR(spot.centre_y(), c.center ? 200 : 20 + c.slot_height / 2, kNear) << spot.page;
      }
    }
  }
}

// Double-sided grids and scaled cards: every page is centred in its slot,
// the slots are those of one frame on every face, and every back page
// lies behind its front page (turned over on the long edge).
TEST(MixedSizes, BackPagesLieBehindTheirFront) {
  struct Case {
    const char* name;
    ImposeValues values;
    std::vector<PageSize> sizes;
    double slot_width;
    double slot_height;
    // Front and back pages of a sheet.
    std::vector<std::pair<int, int>> behind;
  };
  ImposeValues two_by_one = testing::grid(2, 1, PageOrder::Sequential, true);
  two_by_one.center = true;
  two_by_one.paper_width = 600;
  two_by_one.paper_height = 400;
  ImposeValues two_by_two = testing::grid(2, 2, PageOrder::Sequential, true);
  ImposeValues cards = testing::grid(2, 2, PageOrder::Sequential, true);
  cards.layout = ImposeLayout::Cards;
  cards.scale = true;
  cards.preserve_aspect_ratio = true;
  cards.paper_width = 300;
  cards.paper_height = 300;
  cards.center = true;
  const Case cases[] = {
      {"2 x 1, a smaller page",
       two_by_one,
       pages_with(5, {{3, {150, 200}}}),
       200,
       300,
       {{1, 2}, {3, 4}}},
      {"2 x 1, a larger page",
       two_by_one,
       pages_with(4, {{2, {240, 320}}}),
       240,
       320,
       {{1, 2}, {3, 4}}},
      {"2 x 2 at the margins",
       two_by_two,
       pages_with(8, {{4, {120, 180}}, {5, {210, 250}}}),
       210,
       300,
       {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
      // Cells of 120 x 120: a portrait page scales to 80 x 120, a
      // landscape one to 120 x 80; each fills a face with copies.
      {"cards scaled, keeping their proportions",
       cards,
       {{200, 300}, {300, 200}},
       120,
       120,
       {{1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImposeValues& v = c.values;
    const SizedRun run = impose_sizes(cornered_book(c.sizes), v, "grid");
    const auto faces = page_spots(run.path);
    ASSERT_FALSE(faces.empty());
    // Where the frame's slots lie on a front face.
    const double cols = v.columns;
    const double rows = v.rows;
    const double block_w = cols * c.slot_width + (cols - 1) * v.vertical_gutter_width;
    const double block_h = rows * c.slot_height + (rows - 1) * v.horizontal_gutter_width;
    const double x0 = v.center ? (v.paper_width - block_w) / 2 : v.left_margin;
    const double y0 = v.center ? (v.paper_height - block_h) / 2 : v.top_margin;
    auto on_a_slot = [&](const PageSpot& spot, bool back) {
      const double x = back ? v.paper_width - spot.centre_x() : spot.centre_x();
      const double col = (x - x0 - c.slot_width / 2) / (c.slot_width + v.vertical_gutter_width);
      const double row =
          (spot.centre_y() - y0 - c.slot_height / 2) / (c.slot_height + v.horizontal_gutter_width);
      return std::fabs(col - std::round(col)) < 1e-4 && std::fabs(row - std::round(row)) < 1e-4 &&
             col > -0.5 && col < cols - 0.5 && row > -0.5 && row < rows - 0.5;
    };
    std::map<int, std::vector<std::pair<std::size_t, PageSpot>>> where;
    std::size_t found = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      for (const PageSpot& spot : faces[f]) {
        SCOPED_TRACE("page " + std::to_string(spot.page) + " on face " + std::to_string(f + 1));
        EXPECT_TRUE(on_a_slot(spot, f % 2 == 1)) << spot.centre_x() << ", " << spot.centre_y();
        where[spot.page].emplace_back(f, spot);
        ++found;
      }
    }
    EXPECT_EQ(found, v.layout == ImposeLayout::Cards ? 8u : c.sizes.size());
    for (auto [front, back] : c.behind) {
      SCOPED_TRACE("page " + std::to_string(back) + " behind page " + std::to_string(front));
      ASSERT_EQ(where[front].size(), where[back].size());
      for (const auto& [face, spot] : where[front]) {
        bool behind = false;
        for (const auto& [back_face, back_spot] : where[back]) {
          behind = behind ||
                   (back_face == face + 1 &&
                    std::fabs(back_spot.centre_x() - (v.paper_width - spot.centre_x())) < kNear &&
                    std::fabs(back_spot.centre_y() - spot.centre_y()) < kNear);
        }
        EXPECT_TRUE(behind) << spot.centre_x() << ", " << spot.centre_y();
      }
    }
  }
}

// The crop marks stand on the pages' own edges, and the empty position of
// the back is marked like a page of the first page's size in its slot; the
// manifest's cut blocks are where the pages are.
TEST(MixedSizes, MarksAndCutBlocksFollowThePages) {
  ImposeValues v = testing::grid(2, 1, PageOrder::Sequential, true);
  v.center = true;
  v.paper_width = 600;
  v.paper_height = 400;
  v.crop_marks.crop_marks = true;
  v.crop_marks.line_length = 10;
  v.crop_marks.line_distance = 5;
  v.crop_marks.line_thickness = 1;
  v.crop_marks.marks_in_gutters = false;
  const SizedRun run = impose_sizes(cornered_book(pages_with(3, {{3, {150, 200}}})), v, "marks");
  ASSERT_EQ(run.manifest.size(), 2u);
  // The slots are 200 x 300, 20 apart, centred: x 90-290 and 310-510, y
  // 50-350. Page 3 lies in the middle of the second.
  const auto& front = run.manifest[0].cut_blocks;
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(front[0], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 90, 50}}));
  EXPECT_EQ(front[1], (CutBlock{{150, 200}, BlockTrf{1, 0, 0, 1, 335, 100}}));
  // The back: page 2 behind page 1, the blank behind page 3.
  const auto& back = run.manifest[1].cut_blocks;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 310, 50}}));
  EXPECT_EQ(back[1], (CutBlock{{200, 300}, BlockTrf{1, 0, 0, 1, 90, 50}}));
  // Below the front's block (from 355 to 365 down the sheet) the marks
  // continue the pages' side edges, and no slot edge that no page has.
  const corvel::testing::Raster face = corvel::testing::render_page(run.path);
  std::vector<int> marked;
  for (int x = 1; x < face.width; ++x) {
    const bool dark = face.at(x, 360)[0] < 128;
    const bool was_dark = face.at(x - 1, 360)[0] < 128;
    if (dark && !was_dark) marked.push_back(x);
  }
  ASSERT_EQ(marked.size(), 4u);
  const int edges[] = {90, 290, 335, 485};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(marked[i], edges[i], 1) << i;
}

// The extent of the pixels darker than white along a row or a column of
// a face drawn at one pixel per point: {first, past the last}.
std::pair<int, int> inked_span(const testing::GrayPage& face, int fixed, bool along_row) {
  const int length = along_row ? face.width : face.height;
  int first = -1;
  int last = -1;
  for (int i = 0; i < length; ++i) {
    const int level = along_row ? face.at(i, fixed) : face.at(fixed, i);
    if (level > 250) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last + 1};
}

// Grey pages that show their number, page 1 of another size.
InputDoc grey_book(int count, PageSize page, PageSize first) {
  std::vector<PageSize> sizes(static_cast<std::size_t>(count), page);
  sizes[0] = first;
  return testing::doc_of(testing::sized_book_bytes(sizes, [](int, PageSize size) {
    std::ostringstream fill;
    fill << "0.5 g 0 0 " << size.width << " " << size.height << " re f";
    return fill.str();
  }));
}

// NupBook and Calendar pair their pages on saddle sheets: a smaller page
// 1 lies against the fold of its face (where page 4 of the same size as
// the rest meets it), centred along it, and every sheet of the run keeps
// one size.
TEST(MixedSizes, NupBookAndCalendarKeepTheFold) {
  // NupBook, 2 up: page 4 (100 x 150) and page 1 (80 x 120) on the first
  // face; the fold lies in the middle of the sheet's trim.
  NupBookValues nup;
  nup.nup = 2;
  nup.left_margin = 10;
  nup.top_margin = 10;
  auto booked = nup_book(grey_book(4, {100, 150}, {80, 120}), nup, nullptr);
  ASSERT_TRUE(booked.has_value()) << booked.error().render();
  const auto nup_path = testing::save_result(*booked, "nup-odd");
  const auto infos = testing::page_infos(nup_path);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].trim, infos[1].trim);
  EXPECT_NEAR(infos[0].trim[2] - infos[0].trim[0], 200, 1e-3);
  EXPECT_NEAR(infos[0].trim[3] - infos[0].trim[1], 150, 1e-3);
  const testing::GrayPage nup_face = testing::render_gray(nup_path, 1, 72);
  // The sheet is 220 x 170 with the trim 10 in: the fold at x 110.
  ASSERT_EQ(nup_face.width, 220);
  EXPECT_EQ(inked_span(nup_face, 85, true), (std::pair<int, int>{10, 190}));
  EXPECT_EQ(inked_span(nup_face, 150, false), (std::pair<int, int>{25, 145}));

  // Calendar, half sheets: the pages turned onto the turned sheet, 595 x
  // 842, page 4 (turned 180 x 250) left of the centre and page 1 (turned
  // 150 x 200) right of it.
  CalendarValues calendar;
  calendar.impose.paper_width = 842;
  calendar.impose.paper_height = 595;
  calendar.impose.center = true;
  calendar.impose.sheets_per_saddle = 1;
  auto made = make_calendar(grey_book(4, {250, 180}, {200, 150}), calendar, nullptr);
  ASSERT_TRUE(made.has_value()) << made.error().render();
  const auto calendar_path = testing::save_result(*made, "calendar-odd");
  const auto sheets = testing::page_infos(calendar_path);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].trim, sheets[1].trim);
  const testing::GrayPage calendar_face = testing::render_gray(calendar_path, 1, 72);
  ASSERT_EQ(calendar_face.width, 595);
  // 297.5 - 180 = 117.5 and 297.5 + 150 = 447.5; the heights are centred
  // on 421.
  const auto row = inked_span(calendar_face, 421, true);
  EXPECT_NEAR(row.first, 117.5, 1);
  EXPECT_NEAR(row.second, 447.5, 1);
  const auto tall = inked_span(calendar_face, 200, false);
  EXPECT_NEAR(tall.first, 421 - 125, 1);
  EXPECT_NEAR(tall.second, 421 + 125, 1);
  const auto short_page = inked_span(calendar_face, 400, false);
  EXPECT_NEAR(short_page.first, 421 - 100, 1);
  EXPECT_NEAR(short_page.second, 421 + 100, 1);
}

// The found file of eight A5 pages with an A6 page 3, as a centred
// booklet on 1275.591 x 907.087 points: every face's pages meet at the
// sheet's centre and page 3 is centred along the fold; as a double-sided
// 2 x 1 grid, page 2 lies behind page 1.
TEST(MixedSizes, FoundA5BookWithAnA6Page) {
  const corvel::testing::SharedPath found =
      corvel::testing::shared_path("corpus/findings/a5-booklet-with-a6-page-3.pdf");
  if (!found.found) GTEST_SKIP() << found.skip_line();
  const std::string bytes = corvel::testing::read_file(found.path);
  ImposeValues book = booklet_on(1275.591, 907.087);
  const SizedRun booklet = impose_sizes(bytes, book, "found-booklet");
  ASSERT_EQ(booklet.manifest.size(), 4u);
  const double centre = 1275.591 / 2;
  for (const ManifestPage& face : booklet.manifest) {
    SCOPED_TRACE(face.page_number);
    ASSERT_EQ(face.cut_blocks.size(), 2u);
    const CutBlock& left = face.cut_blocks[0].trf.e < face.cut_blocks[1].trf.e ? face.cut_blocks[0]
                                                                               : face.cut_blocks[1];
    const CutBlock& right = &left == &face.cut_blocks[0] ? face.cut_blocks[1] : face.cut_blocks[0];
    EXPECT_NEAR(left.trf.e + left.size.width, centre, 1e-3);
    EXPECT_NEAR(right.trf.e, centre, 1e-3);
    EXPECT_NEAR(left.trf.f + left.size.height / 2, 907.087 / 2, 1e-3);
    EXPECT_NEAR(right.trf.f + right.size.height / 2, 907.087 / 2, 1e-3);
  }
  // The third face holds pages 6 and 3 as pixels: the A5 page and the A6
  // page meet at the centre, the A6 page centred on the A5 page's height.
  const testing::GrayPage third = testing::render_gray(booklet.path, 3, 72);
  ASSERT_EQ(third.width, 1276);
  const auto row = inked_span(third, 453, true);
  EXPECT_NEAR(row.first, centre - 419.528, 1);
  EXPECT_NEAR(row.second, centre + 297.638, 1);
  const auto a6 = inked_span(third, 800, false);
  EXPECT_NEAR(a6.first, (907.087 - 419.528) / 2, 1);
  EXPECT_NEAR(a6.second, (907.087 + 419.528) / 2, 1);

  ImposeValues two_up = testing::grid(2, 1, PageOrder::Sequential, true);
  two_up.paper_width = 1275.591;
  two_up.paper_height = 907.087;
  two_up.vertical_gutter_width = 0;
  two_up.center = true;
  const SizedRun grid = impose_sizes(bytes, two_up, "found-grid");
  ASSERT_GE(grid.manifest.size(), 2u);
  // Page 1 on the front, page 2 behind it on the back, at 218.3 - 637.8
  // and 637.8 - 1057.3.
  const CutBlock& one = grid.manifest[0].cut_blocks.at(0);
  const CutBlock& two = grid.manifest[1].cut_blocks.at(0);
  EXPECT_EQ(grid.manifest[1].source_pages.at(0).page_number, 2u);
  EXPECT_NEAR(one.trf.e, centre - 419.528, 1e-3);
  EXPECT_NEAR(two.trf.e, centre, 1e-3);
  EXPECT_NEAR(two.trf.f, one.trf.f, 1e-3);
}

}  // namespace
}  // namespace ops
