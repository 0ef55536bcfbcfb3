/*
 * Turns pages of small in-memory PDFs into named form cells and checks which annotations end up
 * drawn in a cell's content and which stay on its page. placed_with builds a one-page document
 * around an annotation and runs pages_to_xobjects on it; cell_with narrows the result to its first
 * cell, so a test varies little more than the annotation, the catalog and the appearance's keys. A
 * cell's content, its resources and the annotations left on its page must tell the same story. The
 * last test leaves documents aside and feeds hand-built expressions to is_oc_visible.
 */
#include "imposition/page_forms.h"

#include <gtest/gtest.h>

#include "pdf/pages/new_document.h"
#include "support/saved_doc.h"

namespace ops {
namespace {

using corvel::testing::open_bytes;
using corvel::testing::PageTreeFile;

// Numbering runs on from one input to the next: with two pages in the first document, the first
// page of the second one is x3, at index 2.
TEST(PagesToXObjects, CellsAreNumberedOverAllInputs) {
  std::vector<InputDoc> docs;
  docs.push_back(testing::book_doc(2, "first.pdf"));
  docs.push_back(testing::book_doc(3, "second.pdf", "/MediaBox [0 0 300 500] /Rotate 90"));
  auto placed = pages_to_xobjects(std::move(docs), nullptr);
  ASSERT_TRUE(placed.has_value()) << placed.error().render();
  // The combined document goes by the path of the first input.
  EXPECT_EQ(placed->doc.path(), "first.pdf");
  ASSERT_EQ(placed->cells.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const PlacedItem& cell = placed->cells[i];
    EXPECT_EQ(cell.name, "x" + std::to_string(i + 1));
    EXPECT_EQ(cell.content, "/x" + std::to_string(i + 1) + " Do\n");
    EXPECT_EQ(cell.matrix, Matrix::identity());
    EXPECT_TRUE(cell.resources.empty());
  }
  // A turned page: its box and its cut block are in the turned cell space.
  const PlacedItem& turned = placed->cells[2];
  // A page box 300 wide and 500 high under /Rotate 90 gives a cell 500 wide and 300 high that
  // still starts at the origin.
  EXPECT_EQ(turned.page.cell_box, (Rectangle{0, 0, 500, 300}));
  // A source page is counted from 1 within its own document, so the third cell of all is page 1
  // here.
  EXPECT_EQ(turned.sources, (std::vector<SourcePage>{{"second.pdf", 1}}));
  ASSERT_EQ(turned.cut_blocks.size(), 1u);
  // The block's matrix is tried on the unturned page box: it has to hold both the turn and the
  // shift back to the origin, or the result would have negative corners.
  const Rectangle block = Rectangle{0, 0, 300, 500}.transform(turned.cut_blocks[0].trf);
  EXPECT_EQ(block, (Rectangle{0, 0, 500, 300}));
}

TEST(PagesToXObjects, Refusals) {
  std::vector<InputDoc> short_manifest;
  short_manifest.push_back(testing::book_doc(3));
  // One manifest entry is left for three pages, so the first page without one has index 1. The
  // message counts from 0, unlike the page numbers in a cell's sources.
  short_manifest.back().manifest.resize(1);
  auto missing = pages_to_xobjects(std::move(short_manifest), nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "book.pdf: No manifest for page 1");

  std::vector<InputDoc> locked;
  locked.push_back(testing::encrypted_doc(1));
  auto refused = pages_to_xobjects(std::move(locked), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "locked.pdf: encrypted");

  // An empty list of inputs is a success, not an error: no cells, and a document whose path is
  // empty.
  auto none = pages_to_xobjects({}, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->cells.empty());
  EXPECT_EQ(none->doc.path(), "");
}

// One page with one annotation `annotation` ("@AP" stands for the
// reference to an appearance stream of `bbox_and_matrix`), in a document
// whose catalog has `catalog` and which has two groups, "@G1" and "@G2".
XObjectPages placed_with(const std::string& annotation, const std::string& catalog,
                         const std::string& appearance_keys) {
  PageTreeFile file;
  // The page needs the number of its parent node and the node needs the number of its page, so the
  // node's number is reserved first and filled in by pages_node at the end.
  const std::uint32_t root = file.reserve();
  const std::uint32_t g1 = file.add("<< /Type /OCG /Name (one) >>");
  const std::uint32_t g2 = file.add("<< /Type /OCG /Name (two) >>");
  const std::string ap_text = "0 0 1 rg 0 0 50 50 re f";
  const std::uint32_t ap =
      file.add("<< " + appearance_keys + " /Length " +
               std::to_string(ap_text.size()) + " >>\nstream\n" + ap_text + "\nendstream");
  std::string text = annotation;
  // The first element names its type because a list of bare braces gives the loop nothing to
  // deduce the type from.
  for (auto [from, to] : {std::pair<std::string, std::string>{"@AP", file.ref(ap)},
                          {"@G1", file.ref(g1)},
                          {"@G2", file.ref(g2)}}) {
    // The search goes on behind the inserted reference, so replaced text is not scanned again and
    // the loop ends whatever the reference contains.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  // The catalog gets the same group references as the annotation, which is how a test can switch
  // off the very group that the annotation names.
  std::string oc = catalog;
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"@G1", file.ref(g1)}, {"@G2", file.ref(g2)}}) {
    for (auto at = oc.find(from); at != std::string::npos; at = oc.find(from, at + to.size())) {
      oc.replace(at, from.size(), to);
    }
  }
  const std::uint32_t annot = file.add(text);
  const std::uint32_t page = file.page(root, 1, "/Annots [" + file.ref(annot) + "]");
  file.pages_node(root, {page}, "1", 0, "/MediaBox [0 0 300 500]");
  auto input = make_input_doc(open_bytes(file.finish(root, oc)));
  EXPECT_TRUE(input.has_value());
  std::vector<InputDoc> docs;
  docs.push_back(std::move(*input));
  auto placed = pages_to_xobjects(std::move(docs), nullptr);
  EXPECT_TRUE(placed.has_value()) << placed.error().render();
  // ASSERT cannot be used in a function that returns a value, so a failed conversion is recorded
  // and an empty result handed back. cell_with checks for that before it takes the first cell.
  if (!placed) return XObjectPages{std::move(*corvel::pdf::new_document(1)), {}};
  return std::move(*placed);
}

// The appearance gets complete Form XObject keys here. Tests about missing keys call placed_with
// themselves.
PlacedItem cell_with(const std::string& annotation, const std::string& catalog = "",
                     const std::string& bbox_and_matrix = "/BBox [0 0 50 50]") {
  XObjectPages placed =
      placed_with(annotation, catalog, "/Type /XObject /Subtype /Form " + bbox_and_matrix);
  return placed.cells.empty() ? PlacedItem{} : placed.cells[0];
}

TEST(PagesToXObjects, WhichAnnotationsAreDrawn) {
  // The box [0 0 50 50] is as large as the rectangle [100 200 150 250], so a plain shift by 100
  // 200 places it. The opposite shift after Do restores cell space for whatever is written next.
  const std::string drawn = "/x1 Do\n1 0 0 1 100 200 cm\n/x1-a1 Do\n1 0 0 1 -100 -200 cm\n";
  const std::string kept = "/x1 Do\n";
  // Here @G1 is on because nothing turns it off, and @G2 is off. The catalog below is the reverse:
  // its base state turns both off and its /ON list brings back @G2.
  const std::string both = "/OCProperties << /OCGs [@G1 @G2] /D << /OFF [@G2] >> >>";
  const std::string base_off =
      "/OCProperties << /OCGs [@G1 @G2] /D << /BaseState /OFF /ON [@G2] >> >>";
  struct Case {
    const char* name;
    std::string annotation;
    std::string catalog;
    std::string content;
  };
  const std::string rect = "<< /Type /Annot /Subtype /Stamp /Rect [100 200 150 250] ";
  // In /F the value 4 is the print flag and 2 the hidden flag, so 6 is printed but hidden and
  // stays an annotation, as does one without the print flag. An /N that is a dictionary of states
  // instead of a stream is left alone too. An /OC entry in a document without /OCProperties counts
  // as not visible. With @G1 on and @G2 off, /AnyOn is met, /AllOn is not, and the expression /Not
  // @G2 holds.
  for (const Case& c : {
           Case{"printed", rect + "/F 4 /AP << /N @AP >> >>", "", drawn},
           Case{"no flags", rect + "/AP << /N @AP >> >>", "", kept},
           Case{"printed but hidden", rect + "/F 6 /AP << /N @AP >> >>", "", kept},
           Case{"appearance states", rect + "/F 4 /AP << /N << /On @AP >> >> >>", "", kept},
           Case{"group on", rect + "/F 4 /OC @G1 /AP << /N @AP >> >>", both, drawn},
           Case{"group off", rect + "/F 4 /OC @G2 /AP << /N @AP >> >>", both, kept},
           Case{"no optional content", rect + "/F 4 /OC @G1 /AP << /N @AP >> >>", "", kept},
           Case{"base state off, not listed on", rect + "/F 4 /OC @G1 /AP << /N @AP >> >>",
                base_off, kept},
           Case{"base state off, listed on", rect + "/F 4 /OC @G2 /AP << /N @AP >> >>", base_off,
                drawn},
           Case{"membership any on",
                rect + "/F 4 /OC << /Type /OCMD /OCGs [@G1 @G2] /P /AnyOn >> /AP << /N @AP >> >>",
                both, drawn},
           Case{"membership all on",
                rect + "/F 4 /OC << /Type /OCMD /OCGs [@G1 @G2] /P /AllOn >> /AP << /N @AP >> >>",
                both, kept},
           Case{"visibility expression",
                rect + "/F 4 /OC << /Type /OCMD /VE [/Not @G2] >> /AP << /N @AP >> >>", both,
                drawn},
       }) {
    SCOPED_TRACE(c.name);
    const PlacedItem cell = cell_with(c.annotation, c.catalog);
    EXPECT_EQ(cell.content, c.content);
    // The expected content settles the other two checks: a drawn annotation has a resource and
    // leaves the page, a kept one has none and remains. One that did both would show twice.
    EXPECT_EQ(cell.resources.contains("x1-a1"), c.content == drawn);
    EXPECT_EQ(cell.page.annotations.size(), c.content == drawn ? 0u : 1u);
  }
}

// The appearance is fitted by its /BBox and /Matrix onto /Rect.
TEST(PagesToXObjects, AppearanceFitsItsRect) {
  const std::string annotation =
      "<< /Type /Annot /Subtype /Stamp /Rect [100 200 150 250] /F 4 /AP << /N @AP >> >>";
  // A box of 100 on a rectangle of 50 gives the scale 0.5. The inverse matrix scales by 2, and its
  // shift is doubled with it: -100 becomes -200 and -200 becomes -400.
  EXPECT_EQ(cell_with(annotation, "", "/BBox [0 0 100 100]").content,
            "/x1 Do\n0.5 0 0 0.5 100 200 cm\n/x1-a1 Do\n2 0 0 2 -200 -400 cm\n");
  // The box starts at 10 10, so the shift is 100 - 10 = 90 and 200 - 10 = 190.
  EXPECT_EQ(cell_with(annotation, "", "/BBox [10 10 60 60]").content,
            "/x1 Do\n1 0 0 1 90 190 cm\n/x1-a1 Do\n1 0 0 1 -90 -190 cm\n");
  // A quarter turn: the turned box is 50 wide, from -50 to 0.
  EXPECT_EQ(cell_with(annotation, "", "/BBox [0 0 50 50] /Matrix [0 1 -1 0 0 0]").content,
            "/x1 Do\n1 0 0 1 150 200 cm\n/x1-a1 Do\n1 0 0 1 -150 -200 cm\n");
}

// An appearance stream may leave out what a Form XObject needs; drawn with
// Do it must have it, or viewers skip it.
TEST(PagesToXObjects, DrawnAppearancesAreFormXObjects) {
  // The rectangle is 50 wide and 70 high, so a box derived from it cannot be mistaken for a square
  // or for one with its sides swapped.
  const std::string annotation =
      "<< /Type /Annot /Subtype /Stamp /Rect [100 200 150 270] /F 4 /AP << /N @AP >> >>";
  struct Case {
    const char* keys;
    const char* want;
  };
  // In the second case the missing /BBox is made from the size of /Rect, starting at 0 0. In the
  // third the given box and matrix are kept although their size differs from the rectangle's.
  for (const Case& c : {
           Case{"/BBox [0 0 50 70]", "<</Type/XObject/Subtype/Form/BBox[0 0 50 70]"},
           Case{"/Subtype /Form", "<</Type/XObject/Subtype/Form/BBox[0 0 50 70]"},
           Case{"/BBox [1 2 3 4] /Matrix [1 0 0 1 0 0]",
                "<</Type/XObject/Subtype/Form/BBox[1 2 3 4]/Length 23/Matrix[1 0 0 1 0 0]"},
       }) {
    SCOPED_TRACE(c.keys);
    XObjectPages placed = placed_with(annotation, "", c.keys);
    ASSERT_EQ(placed.cells.size(), 1u);
    const corvel::cos::Object* drawn = placed.cells[0].resources.get("x1-a1");
    ASSERT_TRUE(drawn != nullptr && drawn->as_ref());
    // The dictionary is read back from the output document through the cell's reference, so what
    // is checked is the stored object that a viewer would load.
    auto stream = placed.doc.get_object(*drawn->as_ref());
    ASSERT_TRUE(stream.has_value() && stream->as_stream() != nullptr);
    std::string shown;
    ASSERT_TRUE(corvel::cos::Object(stream->as_stream()->dictionary).render_append(shown, 0).has_value());
    std::erase(shown, '\n');
    // The comparison stops at the length of the wanted text, so keys that follow it may change
    // without failing the test.
    EXPECT_EQ(shown.substr(0, std::string_view(c.want).size()), c.want) << shown;
  }
}

// Where viewers make the fields' appearances (/NeedAppearances true), the
// stored ones are stale: widgets stay widgets, other annotations are drawn.
TEST(PagesToXObjects, WidgetsStayWhereViewersMakeTheAppearances) {
  const std::string widget =
      "<< /Type /Annot /Subtype /Widget /FT /Tx /V (abc) /Rect [100 200 150 250] /F 4 /AP << /N @AP >> >>";
  const std::string stamp =
      "<< /Type /Annot /Subtype /Stamp /Rect [100 200 150 250] /F 4 /AP << /N @AP >> >>";
  const std::string made = "/AcroForm << /Fields [] /NeedAppearances true >>";
  const std::string stored = "/AcroForm << /Fields [] /NeedAppearances false >>";
  // One annotation left on the page means it was kept, none means it was drawn. The two forms
  // differ in nothing but the flag.
  EXPECT_EQ(cell_with(widget, made).page.annotations.size(), 1u);
  EXPECT_EQ(cell_with(widget, stored).page.annotations.size(), 0u);
  EXPECT_EQ(cell_with(stamp, made).page.annotations.size(), 0u);
}

TEST(IsOcVisible, Expressions) {
  const corvel::cos::Id on{7, 0};
  const corvel::cos::Id off{8, 0};
  // The list holds the groups that are on. A group counts as off by not being in it, so id 8 needs
  // no entry anywhere.
  const std::vector<corvel::cos::Id> groups = {on};
  using corvel::cos::Array;
  using corvel::cos::Object;
  struct Case {
    const char* name;
    Array expression;
    bool want;
  };
  // An And without operands is true and an Or without operands is false, as usual for empty lists,
  // but a Not without an operand is false, not the negation of nothing. A number among the
  // operands makes And false, while Or passes over it and can still find a group that is on. An
  // array that does not start with an operator is false.
  for (const Case& c : {
           Case{"empty", Array{}, false},
           Case{"Or alone", Array{Object::name("Or")}, false},
           Case{"And alone", Array{Object::name("And")}, true},
           Case{"Not alone", Array{Object::name("Not")}, false},
           Case{"Not on", Array{Object::name("Not"), Object(on)}, false},
           Case{"Not off", Array{Object::name("Not"), Object(off)}, true},
           Case{"And with a number", Array{Object::name("And"), Object(on), Object::number(1)},
                false},
           Case{"Or skips a number", Array{Object::name("Or"), Object::number(1), Object(on)},
                true},
           Case{"nested",
                Array{Object::name("And"), Object(Array{Object::name("Not"), Object(off)})}, true},
           Case{"no operator", Array{Object(on)}, false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_oc_visible(c.expression, groups), c.want);
  }
  // Nesting deeper than the bound is not visible, however it reads.
  Array deep{Object::name("And")};
  // An And around a true And is true at each level, so nothing but the depth can make this result
  // false.
  for (std::size_t i = 0; i < kMaxVisibilityDepth + 5; ++i) {
    deep = Array{Object::name("And"), Object(std::move(deep))};
  }
  EXPECT_FALSE(is_oc_visible(deep, groups));
  Array shallow{Object::name("And")};
  // The same shape with five levels is visible, which shows that the refusal above comes from the
  // depth and not from the nesting itself.
  for (std::size_t i = 0; i < 5; ++i)
    shallow = Array{Object::name("And"), Object(std::move(shallow))};
  EXPECT_TRUE(is_oc_visible(shallow, groups));
}

}  // namespace
}  // namespace ops
