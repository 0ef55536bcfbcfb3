// The engine over real Form XObjects: numbered books imposed, saved,
// checked by qpdf and read back with pdftotext -bbox.
#include "runner/impose.h"

#include <gtest/gtest.h>

#include <limits>

#include "pdf/pages/new_document.h"
#include "pdf/xobject/import_pages.h"
#include "support/numbered_sheets.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"

namespace ops {
namespace {

using testing::face_labels;
using testing::face_pages;
using testing::numbered_book;
using Faces = std::vector<std::vector<int>>;

// The pages of `bytes` as cells of a new document, as the page import
// hands them to the engine.
struct Cells {
  corvel::cos::Document doc;
  std::vector<PlacedItem> cells;
};

Cells cells_of(const std::string& bytes) {
  corvel::cos::Document source = corvel::testing::open_bytes(bytes);
  auto target = corvel::pdf::new_document(1);
  EXPECT_TRUE(target.has_value());
  auto pages = corvel::pdf::import_pages_as_xobjects(*target, source, nullptr);
  EXPECT_TRUE(pages.has_value()) << pages.error().render();
  Cells out{std::move(*target), {}};
  std::uint32_t n = 0;
  for (corvel::pdf::XObjectPage& page : *pages) {
    ++n;
    PlacedItem cell;
    cell.name = corvel::cos::Name::from_bytes("x" + std::to_string(n));
    cell.content = "/x" + std::to_string(n) + " Do\n";
    cell.page = PlacedPage{std::move(page.annotations), page.xobject, page.placed_box,
                           page.placed_trim_box};
    cell.sources.push_back(SourcePage{"book.pdf", n});
    const Rectangle& trim = cell.page.trim_box;
    cell.cut_blocks.push_back(
        CutBlock{{trim.width(), trim.height()}, BlockTrf{1, 0, 0, 1, trim.x0, trim.y0}});
    out.cells.push_back(std::move(cell));
  }
  return out;
}

ImposeValues grid(int columns, int rows, PageOrder order, bool double_sided, int repeat = 1) {
  ImposeValues v;
  v.layout = ImposeLayout::Grid;
  v.columns = columns;
  v.rows = rows;
  v.page_order = order;
  v.double_sided = double_sided;
  v.repeat = repeat;
  v.paper_width = 40 + columns * 200 + (columns - 1) * 20;
  v.paper_height = 40 + rows * 300 + (rows - 1) * 20;
  v.left_margin = 20;
  v.top_margin = 20;
  v.vertical_gutter_width = 20;
  v.horizontal_gutter_width = 20;
  return v;
}

ImposeValues booklet(int sheets_per_saddle, bool fill_last_saddle) {
  ImposeValues v = grid(2, 1, PageOrder::Sequential, true);
  v.layout = ImposeLayout::Saddle;
  v.sheets_per_saddle = sheets_per_saddle;
  v.fill_last_saddle = fill_last_saddle;
  v.crop_marks.marks_in_gutters = false;
  return v;
}

struct Imposed {
  std::filesystem::path path;
  std::vector<ManifestPage> pages;
};

Imposed impose_book(int pages, const ImposeValues& v, const std::string& name,
                    const std::string& page_extra = "") {
  Cells cells = cells_of(numbered_book(pages, 200, 300, page_extra));
  auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), v, nullptr);
  EXPECT_TRUE(sheets.has_value()) << sheets.error().render();
  if (!sheets) return {};
  return {corvel::testing::save_checked(std::move(sheets->doc), "impose", name),
          std::move(sheets->pages)};
}

TEST(Impose, PageOrderAsRead) {
  using O = PageOrder;
  ImposeValues rtl = booklet(1, false);
  rtl.direction = PageDirection::RightToLeft;
  struct Case {
    const char* name;
    int pages;
    ImposeValues v;
    Faces expected;
  };
  const Case cases[] = {
      {"grid2x2-seq", 6, grid(2, 2, O::Sequential, false), {{1, 2, 3, 4}, {5, 6}}},
      {"grid2x2-seq-repeat", 3, grid(2, 2, O::Sequential, false, 2), {{1, 1, 2, 2}, {3, 3}}},
      {"grid2x2-stack", 10, grid(2, 2, O::Stack, false),
       {{1, 4, 7, 10}, {2, 5, 8}, {3, 6, 9}}},
      {"grid2x2-stack-double", 8, grid(2, 2, O::Stack, true),
       // Backs read mirrored: the back of position 1 is at the right.
       {{1, 3, 5, 7}, {4, 2, 8, 6}}},
      {"grid4x2-step", 2, grid(4, 2, O::StepAndRepeat, false),
       {{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}}},
      {"grid4x2-seq-double", 5, grid(4, 2, O::Sequential, true),
       {{1, 3, 5}, {4, 2}}},
      {"grid2x1-seq-double-3", 3, grid(2, 1, O::Sequential, true), {{1, 3}, {2}}},
      {"booklet5", 5, booklet(1, false), {{4, 1}, {2, 3}, {5}, {}}},
      {"booklet8-2", 8, booklet(2, false), {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {"booklet10-2", 10, booklet(2, false),
       {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {9}, {10}}},
      {"booklet12-2-fill", 12, booklet(2, true),
       {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {9}, {10}, {11}, {12}}},
      {"booklet12-3", 12, booklet(3, false),
       {{12, 1}, {2, 11}, {10, 3}, {4, 9}, {8, 5}, {6, 7}}},
      {"booklet16-2-rtl", 16, [&] {
         ImposeValues v = rtl;
         v.sheets_per_saddle = 2;
         return v;
       }(),
       {{1, 8}, {7, 2}, {3, 6}, {5, 4}, {9, 16}, {15, 10}, {11, 14}, {13, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imposed out = impose_book(c.pages, c.v, c.name);
    EXPECT_EQ(face_pages(out.path), c.expected);
    ASSERT_EQ(out.pages.size(), c.expected.size());
    for (std::size_t i = 0; i < out.pages.size(); ++i) {
      EXPECT_EQ(out.pages[i].page_number, i + 1);
      EXPECT_EQ(out.pages[i].face, c.v.double_sided && i % 2 == 1 ? Face::Back : Face::Front);
    }
  }
}

}  // namespace
}  // namespace ops
