// The engine over real Form XObjects: numbered books imposed, saved,
// checked by qpdf and read back with pdftotext -bbox.
#include "runner/impose.h"

#include <gtest/gtest.h>

#include <map>

#include "cos/paths/path.h"
#include "support/engine_fixture.h"
#include "support/form_file.h"

namespace ops {
namespace {

using testing::face_labels;
using testing::face_pages;
using testing::booklet;
using testing::grid;
using testing::impose_book;
using testing::Imposed;
using Faces = std::vector<std::vector<int>>;

TEST(Impose, PageOrderAsRead) {
  using O = PageOrder;
  ImposeValues rtl = booklet(1, false);
  ImposeValues cards = grid(2, 2, O::Sequential, false);
  cards.layout = ImposeLayout::Cards;
  ImposeValues cards_double = cards;
  cards_double.double_sided = true;
  // Monkey deals pages as a stack does: 6 pages on 4 positions need 2 sheets, so neighbours are 2
  // apart, 1, 3, 5, and the fourth position stays empty.
  ImposeValues monkey = grid(2, 2, O::Stack, false);
  monkey.layout = ImposeLayout::Monkey;
  rtl.direction = PageDirection::RightToLeft;
  struct Case {
    const char* name;
    int pages;
    ImposeValues v;
    // One inner list per output page, in output order, holding the book pages read from it. Empty
    // cells are left out, so {} stands for a blank page that must still be there.
    Faces expected;
  };
  // In a stack, neighbours differ by the sheet count: 10 pages on 4 positions take 3 sheets,
  // giving 1, 4, 7, 10. In a booklet each saddle takes 4 pages per sheet, and the two on its outer
  // face add up to its first plus its last: 12 pages on 3 sheets start with 12 and 1. The last
  // saddle uses only the sheets it needs unless the second booklet argument is true: with 2 sheets
  // per saddle, pages 9 and 10 take one sheet, while 9 to 12 are spread over two as if there were
  // 16 pages.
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
      {"cards", 2, cards, {{1, 1, 1, 1}, {2, 2, 2, 2}}},
      {"cards-double", 3, cards_double,
       {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {}}},
      {"monkey-stack", 6, monkey, {{1, 3, 5}, {2, 4, 6}}},
      {"booklet5", 5, booklet(1, false), {{4, 1}, {2, 3}, {5}, {}}},
      {"booklet5-fill-3", 5, booklet(3, true), {{1}, {2}, {3}, {4}, {5}, {}}},
      {"booklet8-2", 8, booklet(2, false), {{8, 1}, {2, 7}, {6, 3}, {4, 5}}},
      {"booklet10-2", 10, booklet(2, false),
       {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {9}, {10}}},
      {"booklet12-2-fill", 12, booklet(2, true),
       {{8, 1}, {2, 7}, {6, 3}, {4, 5}, {9}, {10}, {11}, {12}}},
      {"booklet12-3", 12, booklet(3, false),
       {{12, 1}, {2, 11}, {10, 3}, {4, 9}, {8, 5}, {6, 7}}},
      {"booklet16-2-rtl", 16, [&] {
         // Works on a copy, so rtl itself stays unchanged. Right to left swaps the two halves of
         // each face, {8, 1} becoming {1, 8}, and the second saddle repeats the first with 8
         // added.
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
    // Blank faces count too, so a dropped empty back fails here even though it has no labels to
    // compare.
    ASSERT_EQ(out.pages.size(), c.expected.size());
    for (std::size_t i = 0; i < out.pages.size(); ++i) {
      EXPECT_EQ(out.pages[i].page_number, i + 1);
      // Faces alternate from a front at index 0 only when the job is double sided; otherwise each
      // page must be a front.
      EXPECT_EQ(out.pages[i].face, c.v.double_sided && i % 2 == 1 ? Face::Back : Face::Front);
    }
  }
}

// Shown twice on a sheet, every widget of the form stays a field of the
// sheet's form, reachable from /AcroForm, with what it needs to render.
TEST(Impose, FieldsStayFieldsOfTheSheetsForm) {
  const std::string bytes = testing::form_file(0);
  testing::Cells cells = testing::cells_of(bytes);
  // The repeat of 2 fills both cells of the 2x1 grid with the same page, so each widget has to
  // appear twice on the sheet.
  auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells),
                             grid(2, 1, PageOrder::Sequential, false, 2), nullptr);
  ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
  // The form is looked up before saving, because the document is moved into save_checked further
  // down.
  auto acroform = corvel::cos::get_path<corvel::cos::Dictionary>(sheets->doc, sheets->doc.trailer(),
                                                                 {"Root", "AcroForm"});
  ASSERT_TRUE(acroform.has_value());
  std::string shown;
  ASSERT_TRUE(corvel::cos::Object(*acroform).render_append(shown, 0).has_value());
  // The default appearance names the font Helv, which a viewer can resolve only if the form's
  // default resources carry a font of that name; hence both are checked.
  EXPECT_NE(shown.find("/DA(/Helv 0 Tf 0 g)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/DR<</Font<</Helv "), std::string::npos) << shown;
  const auto path = corvel::testing::save_checked(std::move(sheets->doc), "impose", "fields");

  EXPECT_EQ(testing::qpdf_warnings(path), "");
  const testing::FormWidgets widgets = testing::form_widgets(path);
  EXPECT_TRUE(widgets.need_appearances);
  // Two showings double each count: the 4 widgets under r are 2 from each showing. A widget
  // dropped from one showing would leave an odd number.
  EXPECT_EQ(widgets.by_name, (std::map<std::string, int>{{"", 2}, {"r", 4}, {"t", 2}}));
}

}  // namespace
}  // namespace ops
