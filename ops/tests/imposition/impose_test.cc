// The engine over real Form XObjects: numbered books imposed, saved,
// checked by qpdf and read back with pdftotext -bbox.
#include "imposition/impose.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cos/lookup/path.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/pages/page_tree_build.h"
#include "imposition/sheet_writer.h"
#include "support/cell_pixels.h"
#include "support/engine_fixture.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/field_links_file.h"
#include "support/form_file.h"
#include "support/layout_books.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using testing::face_labels;
using testing::face_pages;
using testing::booklet;
using testing::grid;
using testing::impose_book;
using testing::Imposed;
using Faces = std::vector<std::vector<int>>;

// A run of `pages` numbered pages imposed with `v`, and the pages each face
// shows, position by position.
struct FacesCase {
  const char* name;
  int pages;
  ImposeValues v;
  Faces expected;
};

TEST(Impose, PageOrderAsRead) {
  using O = PageOrder;
  ImposeValues rtl = booklet(1, false);
  ImposeValues cards = grid(2, 2, O::Sequential, false);
  cards.layout = ImposeLayout::Cards;
  ImposeValues cards_double = cards;
  cards_double.double_sided = true;
  ImposeValues monkey = grid(2, 2, O::Stack, false);
  monkey.layout = ImposeLayout::Monkey;
  rtl.direction = PageDirection::RightToLeft;
  const FacesCase cases[] = {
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
         ImposeValues v = rtl;
         v.sheets_per_saddle = 2;
         return v;
       }(),
       {{1, 8}, {7, 2}, {3, 6}, {5, 4}, {9, 16}, {15, 10}, {11, 14}, {13, 12}}},
  };
  for (const FacesCase& c : cases) {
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

// A face that the run's pages leave part filled keeps the run's grid:
// each page on it sits where a full face has a page at that position
// (pdftotext), centred or not, and its TrimBox is a full face's
// (pdfinfo).
TEST(Impose, PartFilledFacesKeepTheGrid) {
  using O = PageOrder;
  const auto on_large_paper = [](ImposeValues v, bool center = true) {
    v.paper_width = 1000;
    v.paper_height = 900;
    v.center = center;
    return v;
  };
  ImposeValues rtl = on_large_paper(grid(3, 2, O::Sequential, false));
  rtl.direction = PageDirection::RightToLeft;
  ImposeValues marked = on_large_paper(grid(3, 2, O::Sequential, false));
  marked.crop_marks.crop_marks = true;
  marked.crop_marks.line_length = 5;
  marked.crop_marks.line_distance = 3;
  const FacesCase cases[] = {
      {"one page on the last face", 7, on_large_paper(grid(3, 2, O::Sequential, false)),
       {{1, 2, 3, 4, 5, 6}, {7}}},
      {"a row left empty in stack order", 7, on_large_paper(grid(3, 2, O::Stack, false)),
       {{1, 3, 5, 7}, {2, 4, 6}}},
      {"right to left", 8, rtl, {{3, 2, 1, 6, 5, 4}, {8, 7}}},
      {"under crop marks", 7, marked, {{1, 2, 3, 4, 5, 6}, {7}}},
      {"at the margins", 7, on_large_paper(grid(3, 2, O::Sequential, false), false),
       {{1, 2, 3, 4, 5, 6}, {7}}},
      {"double-sided", 14, on_large_paper(grid(3, 2, O::Sequential, true)),
       {{1, 3, 5, 7, 9, 11}, {6, 4, 2, 12, 10, 8}, {13}, {14}}},
  };
  for (const FacesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Imposed out = impose_book(c.pages, c.v, std::string("part-filled-") + c.name);
    EXPECT_EQ(face_pages(out.path), c.expected);
    const auto faces = face_labels(out.path);
    ASSERT_EQ(faces.size(), c.expected.size());
    for (const auto& face : faces) {
      for (const testing::Label& label : face) {
        const bool on_grid =
            std::any_of(faces.front().begin(), faces.front().end(), [&](const testing::Label& l) {
              return std::fabs(l.x - label.x) < 0.01 && std::fabs(l.y - label.y) < 0.01;
            });
        EXPECT_TRUE(on_grid) << "page " << label.page << " at (" << label.x << ", " << label.y
                             << ")";
      }
    }
    const std::vector<testing::PageInfo> infos = testing::page_infos(out.path);
    ASSERT_EQ(infos.size(), faces.size());
    for (const testing::PageInfo& info : infos) EXPECT_EQ(info.trim, infos.front().trim);
  }
}

// A booklet's forms as a reader finds them: pages that carry the same
// resources dictionary share one object, and only a turned page's form
// says its /Matrix (the identity is what a form without one has).
TEST(Impose, FormsShareRepeatedResourcesAndOmitTheIdentity) {
  for (const std::string extra : {"", "/Rotate 90"}) {
    SCOPED_TRACE(extra);
    const Imposed out = impose_book(8, booklet(2, false), extra.empty() ? "lean" : "lean-turned", extra);
    const corvel::testing::QpdfJson json(out.path);
    ASSERT_TRUE(json.ok());
    std::set<std::string> resources;
    int forms = 0;
    for (const std::string& page : json.pages()) {
      const nlohmann::json xobjects = json.at(json.at(json.object(page), "/Resources"), "/XObject");
      for (const auto& [name, ref] : xobjects.items()) {
        const nlohmann::json form = json.object(ref.get<std::string>());
        ++forms;
        ASSERT_TRUE(form["/Resources"].is_string()) << form;  // a reference
        resources.insert(form["/Resources"].get<std::string>());
        if (extra.empty()) {
          EXPECT_FALSE(form.contains("/Matrix")) << form;
        } else {
          EXPECT_EQ(json.numbers(form["/Matrix"]), (std::vector<double>{0, -1, 1, 0, 0, 200}));
        }
      }
    }
    EXPECT_EQ(forms, 8);
    EXPECT_EQ(resources.size(), 1u);
  }
}

// Shown twice on a sheet, every widget of the form stays a field of the
// sheet's form, reachable from /AcroForm, with what it needs to render.
TEST(Impose, FieldsStayFieldsOfTheSheetsForm) {
  const std::string bytes = testing::form_file(0);
  testing::Cells cells = testing::cells_of(bytes);
  auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells),
                             grid(2, 1, PageOrder::Sequential, false, 2), nullptr);
  ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
  auto acroform = corvel::cos::get_path<corvel::cos::Dictionary>(sheets->doc, sheets->doc.trailer(),
                                                                 {"Root", "AcroForm"});
  ASSERT_TRUE(acroform.has_value());
  std::string shown;
  ASSERT_TRUE(corvel::cos::Object(*acroform).render_append(shown, 0).has_value());
  EXPECT_NE(shown.find("/DA(/Helv 0 Tf 0 g)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/DR<</Font<</Helv "), std::string::npos) << shown;
  const auto path = corvel::testing::save_checked(std::move(sheets->doc), "impose", "fields");

  EXPECT_EQ(testing::qpdf_warnings(path), "");
  const testing::FormWidgets widgets = testing::form_widgets(path);
  EXPECT_TRUE(widgets.need_appearances);
  EXPECT_EQ(widgets.by_name, (std::map<std::string, int>{{"g", 2}, {"r", 4}, {"t", 2}}));
}

// A widget hangs below its field by /Parent, by the field's /Kids or by
// both: on a booklet's sheets it keeps its field, name and value, as a
// proper pair that qpdf reads without a word.
TEST(Impose, BookletKeepsTheFieldsTheirWidgetsHangBelow) {
  for (const testing::FieldLinkCase& c : testing::field_link_cases()) {
    SCOPED_TRACE(c.name);
    testing::Cells cells = testing::cells_of(c.bytes);
    auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), booklet(1, false), nullptr);
    ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
    const auto path = corvel::testing::save_checked(std::move(sheets->doc), "impose_field_links", c.name);
    std::vector<testing::ListedField> expected = c.page1;
    expected.insert(expected.end(), c.page2.begin(), c.page2.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::listed_fields(path), expected);
    EXPECT_EQ(testing::qpdf_warnings(path), "");
  }
}

// A page of 300 by 200 turned by `rotate`, with two printed stamps: one
// whose appearance fills its /Rect as it stands, one whose appearance is
// turned by its own /Matrix; `flags` is their /F. Marks in two corners
// show which way the page lies.
std::string stamped_page(int rotate, int flags) {
  using corvel::testing::PageTreeFile;
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const auto stream = [&](const std::string& keys, const std::string& data) {
    return file.add("<< " + keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                    "\nendstream");
  };
  const std::uint32_t content = stream("", "0 g 10 10 20 20 re f 200 150 30 10 re f");
  const std::uint32_t plain = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 40]",
                                     "0.5 g 0 0 30 40 re f 0 g 80 30 20 10 re f");
  const std::uint32_t turned =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 100] /Matrix [0 1 -1 0 0 0]",
             "0.5 g 0 0 40 20 re f 0 g 30 80 10 20 re f");
  const std::string stamp = "<< /Type /Annot /Subtype /Stamp /F " + std::to_string(flags) + " ";
  const std::uint32_t a1 = file.add(stamp + "/Rect [50 40 150 80] /AP << /N " + PageTreeFile::ref(plain) + " >> >>");
  const std::uint32_t a2 =
      file.add(stamp + "/Rect [160 100 260 140] /AP << /N " + PageTreeFile::ref(turned) + " >> >>");
  const std::uint32_t page = file.add(
      "<< /Type /Page /Parent " + PageTreeFile::ref(root) + " /MediaBox [0 0 300 200] /Rotate " +
      std::to_string(rotate) + " /Contents " + PageTreeFile::ref(content) + " /Resources << >> /Annots [" +
      PageTreeFile::ref(a1) + " " + PageTreeFile::ref(a2) + "] >>");
  file.pages_node(root, {page}, "1");
  return file.finish(root);
}

// A flattened appearance lands where and how a reader draws it on the
// page, whichever way the page is turned, with an appearance turned by its
// own /Matrix, and for an annotation that keeps upright (NoRotate) on a
// turned page.
TEST(Impose, FlattenedAppearancesLandWhereReadersDrawThem) {
  const auto dir = corvel::testing::fresh_dir("impose_turned_pages");
  for (const int flags : {4, 4 + 16}) {
    for (const int rotate : {0, 90, 180, 270}) {
      const std::string name = "r" + std::to_string(rotate) + "f" + std::to_string(flags);
      SCOPED_TRACE(name);
      const std::string bytes = stamped_page(rotate, flags);
      const auto source = dir / (name + ".pdf");
      corvel::testing::write_file(source, bytes);
      testing::Cells cells = testing::cells_of(bytes);
      ImposeValues one = grid(1, 1, PageOrder::Sequential, false);
      one.paper_width = 400;
      one.paper_height = 400;
      auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), one, nullptr);
      ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
      const auto sheet = corvel::testing::save_checked(std::move(sheets->doc), "impose_turned_stamps",
                                                       name + "-sheet");
      for (const testing::Reader reader : {testing::Reader::Poppler, testing::Reader::Mupdf}) {
        const testing::GrayPage page = testing::render_gray(source, 1, 72, reader);
        const testing::GrayPage placed = testing::render_gray(sheet, 1, 72, reader);
        ASSERT_GT(testing::dark_pixels(page), 0);
        EXPECT_EQ(testing::differing_pixels(page, placed, 20, 20), 0);
      }
    }
  }
}

// On a turned page the annotations that stay annotations turn with it:
// their stored appearances, and the rotation from which readers make the
// appearances of the fields.
TEST(Impose, KeptAnnotationsTurnWithTheirPage) {
  const auto dir = corvel::testing::fresh_dir("impose_turned_forms");
  for (const int rotate : {90, 180, 270}) {
    const std::string name = "form" + std::to_string(rotate);
    SCOPED_TRACE(name);
    const std::string bytes = testing::form_file(0, "/Rotate " + std::to_string(rotate));
    const auto source = dir / (name + ".pdf");
    corvel::testing::write_file(source, bytes);
    testing::Cells cells = testing::cells_of(bytes);
    ImposeValues one = grid(1, 1, PageOrder::Sequential, false);
    one.paper_width = 400;
    one.paper_height = 400;
    auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), one, nullptr);
    ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
    const auto sheet =
        corvel::testing::save_checked(std::move(sheets->doc), "impose_turned_form_sheets", name);
    for (const testing::Reader reader : {testing::Reader::Poppler, testing::Reader::Mupdf}) {
      const testing::GrayPage page = testing::render_gray(source, 1, 72, reader);
      const testing::GrayPage placed = testing::render_gray(sheet, 1, 72, reader);
      ASSERT_GT(testing::dark_pixels(page), 0);
      EXPECT_EQ(testing::differing_pixels(page, placed, 20, 20), 0);
    }
  }
}

// A cell drawn with a quarter turn shows its page as a reader shows the
// page turned by /Rotate 90: the annotations that stay turn with the cell.
TEST(Impose, KeptAnnotationsTurnWithTheirCell) {
  const auto dir = corvel::testing::fresh_dir("impose_turned_cell_pages");
  const auto source = dir / "turned.pdf";
  corvel::testing::write_file(source, testing::form_file(0, "/Rotate 90"));
  testing::Cells cells = testing::cells_of(testing::form_file(0));
  std::vector<PageSlot> slots{PageSlot::page(0)};
  CellSupply supply(std::move(cells.cells), std::move(slots));
  const std::vector<RowCode> turned{RowCode::Turned, RowCode::RowEnd};
  const FaceLayout layout{SheetFrame{20, 20, 0, 0, 400, 400, false}, false, turned, std::nullopt,
                          std::nullopt, {}};
  std::string content;
  auto face = write_sheet_content(content, std::nullopt, supply, layout, CropMarkValues{});
  ASSERT_TRUE(face.has_value()) << face.error().render();
  SheetsState state;
  auto page = write_sheet_page(cells.doc, content, std::move(*face), 400, Rectangle{0, 0, 400, 400},
                               SheetOffsets{20, 20, false}, state);
  ASSERT_TRUE(page.has_value()) << page.error().render();
  ASSERT_TRUE(corvel::pdf::replace_page_tree(cells.doc, {std::move(*page)},
                                             corvel::pdf::outermost_fields(cells.doc, state.fields))
                  .has_value());
  const auto sheet = corvel::testing::save_checked(std::move(cells.doc), "impose_turned_cell", "sheet");
  EXPECT_EQ(testing::qpdf_warnings(sheet), "");
  for (const testing::Reader reader : {testing::Reader::Poppler, testing::Reader::Mupdf}) {
    const testing::GrayPage shown = testing::render_gray(source, 1, 72, reader);
    const testing::GrayPage placed = testing::render_gray(sheet, 1, 72, reader);
    ASSERT_GT(testing::dark_pixels(shown), 0);
    EXPECT_EQ(testing::differing_pixels(shown, placed, 20, 20), 0);
  }
}

// Real forms imposed 2-up and as a booklet show every field value where
// their page shows it: one whose appearances are stored (drawn into the
// cells) and one whose appearances readers make (its fields stay fields).
// Cells start on whole pixels of the low resolution the pages are drawn at.
TEST(Impose, CorpusFormsShowTheirValuesInTheirCells) {
  const corvel::testing::SharedPath corpus = corvel::testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  constexpr int kDpi = 36;
  ImposeValues two_up = grid(2, 1, PageOrder::Sequential, false);
  two_up.paper_width = 1300;
  two_up.paper_height = 900;
  two_up.vertical_gutter_width = 0;
  ImposeValues book = two_up;
  book.layout = ImposeLayout::Saddle;
  book.double_sided = true;
  // The A4 page is 595 wide: page 1's cell, the right one, then starts on
  // a whole pixel.
  ImposeValues book_a4 = book;
  book_a4.left_margin = 21;
  struct Case {
    const char* file;
    const char* name;
    ImposeValues values;
    double x;  // page 1's cell on the first sheet, from its top-left corner
    double y;
  };
  for (const Case& c : {
           Case{"need-appearances-out.pdf", "grid", two_up, 20, 20},
           Case{"need-appearances-out.pdf", "booklet", book, 20 + 612, 20},
           Case{"sample-form.pdf", "grid", two_up, 20, 20},
           Case{"sample-form.pdf", "booklet", book_a4, 21 + 595, 20},
       }) {
    SCOPED_TRACE(std::string(c.file) + " " + c.name);
    const auto source = corpus.path / c.file;
    testing::Cells cells = testing::cells_of(corvel::testing::read_file(source));
    auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), c.values, nullptr);
    ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
    const auto sheet = corvel::testing::save_checked(std::move(sheets->doc), "impose_corpus_forms",
                                                     std::string(c.name));
    EXPECT_EQ(testing::qpdf_warnings(sheet), "");
    for (const testing::Reader reader : {testing::Reader::Poppler, testing::Reader::Mupdf}) {
      const testing::GrayPage page = testing::render_gray(source, 1, kDpi, reader);
      const testing::GrayPage placed = testing::render_gray(sheet, 1, kDpi, reader);
      ASSERT_GT(testing::dark_pixels(page), 0);
      EXPECT_EQ(testing::differing_pixels(page, placed, static_cast<int>(c.x * kDpi / 72),
                                          static_cast<int>(c.y * kDpi / 72)),
                0);
    }
  }
}

}  // namespace
}  // namespace ops
