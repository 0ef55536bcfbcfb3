// Pages changed by a matrix: the exact prefix, the boxes, pattern matrices
// and annotations, objects shared between pages with different matrices,
// and what outside readers make of the saved result.

#include "pdf/transform/page_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "logging/log.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_walk.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/small_document.h"
#include "support/qpdf_json.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using testing::flat;

// Text of a page entry after following a reference. A missing key and a failed resolve also become
// text, so callers can compare all outcomes with one string, and a reference to an object that
// does not exist shows as null.
std::string shown(const cos::Document& doc, const cos::Dictionary& page, std::string_view key) {
  const cos::Object* value = page.get(key);
  if (value == nullptr) return "absent";
  auto resolved = doc.resolve(*value);
  return resolved ? flat(resolved->fmt_display()) : resolved.error().render();
}

// One page (object 4) with `extra` in its dictionary; object 5 its content,
// 6 a pattern, 7 a box array.
cos::Document one_page(const std::string& extra) {
  // Only the parts in extra vary between tests. Objects 6 and 7 are present in each document but
  // matter only when extra refers to them, and object 9 is left undefined on purpose for the test
  // of a missing /Annots.
  cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 3 0 R >>");
  b.object(3, "<< /Type /Pages /Count 1 /Kids [4 0 R] >>");
  b.object(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R " + extra + " >>");
  b.stream(5, "", "0 0 m 10 10 l S");
  // The pattern's own matrix moves it by (100, 100), so a transform that composes matrices gives a
  // different result from one that overwrites them: halving must yield [0.5 0 0 0.5 50 50].
  b.object(6, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> "
              "/Matrix [1 0 0 1 100 100] >>");
  b.object(7, "[10 10 602 782]");
  return cos::testing::opened(b);
}

// Pins the two steps of changing a page. transform_page puts a prefix before the content and maps
// boxes such as /TrimBox; mutate_crop_and_media_box then maps the boxes that define the page area.
TEST(PageTransform, PrefixAndBoxes) {
  struct Case {
    std::string extra;
    std::string prefix;
    std::string trim;
    std::string media_after;
  };
  const Matrix half{0.5, 0, 0, 0.5, 0, 0};
  // The clip comes after cm, so it is written in the page's old coordinates: the crop box if there
  // is one, otherwise the media box. The second case has /TrimBox as a reference and must give the
  // same result as the direct array. A box that was absent stays absent.
  for (const Case& c : {
           Case{"/MediaBox [0 0 612 792] /TrimBox [10 10 602 782]",
                "0.5 0 0 0.5 0 0 cm\n0 0 612 792 re W n\n", "[5 5 301 391]", "[0 0 306 396]"},
           Case{"/MediaBox [0 0 612 792] /CropBox [0 0 306 396] /TrimBox 7 0 R",
                "0.5 0 0 0.5 0 0 cm\n0 0 306 396 re W n\n", "[5 5 301 391]", "[0 0 306 396]"},
           Case{"/MediaBox [0 0 612 792]", "0.5 0 0 0.5 0 0 cm\n0 0 612 792 re W n\n", "absent",
                "[0 0 306 396]"},
       }) {
    SCOPED_TRACE(c.extra);
    cos::Document doc = one_page(c.extra);
    doc.begin_update_scope();
    // Pages are chosen by index counted from zero, so {0} is the first page.
    auto pages = get_pages(doc, {0});
    ASSERT_TRUE(pages.has_value());
    // The page is changed inside this stack, not in the document. The checks therefore read
    // stack.page(); a test that saves the file has to store the page back first.
    AncestorStack& stack = (*pages)[0].ancestors;
    ASSERT_TRUE(transform_page(doc, stack, half).has_value());
    const cos::Array& contents = *stack.page().get("Contents")->as_array();
    // /Contents was a single reference and becomes an array of the new prefix stream and the old
    // reference. The old stream is not rewritten, so another page that uses it is not affected.
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(testing::decoded(doc, *contents[0].as_ref()), c.prefix);
    EXPECT_EQ(*contents[1].as_ref(), (cos::Id{5, 0}));
    EXPECT_EQ(shown(doc, stack.page(), "TrimBox"), c.trim);
    // transform_page must leave /MediaBox alone, because the clip is taken from the old boxes.
    // That is why it runs before mutate_crop_and_media_box.
    EXPECT_EQ(shown(doc, stack.page(), "MediaBox"), "[0 0 612 792]");
    ASSERT_TRUE(mutate_crop_and_media_box(doc, stack, half).has_value());
    EXPECT_EQ(shown(doc, stack.page(), "MediaBox"), c.media_after);
  }
}

// Covers the shapes /Pattern and /Annots entries can take: by reference, incomplete, null, of the
// wrong type, absent or missing.
TEST(PageTransform, PatternsAndAnnotationsShapes) {
  struct Case {
    std::string extra;
    std::string key;
    std::string after;  // "error" for a failed transform
  };
  const Matrix half{0.5, 0, 0, 0.5, 0, 0};
  // A pattern without /Matrix counts as having the identity, so halving gives [0.5 0 0 0.5 0 0]. A
  // matrix that is a name fails the whole transform. /Annots that is null or a dictionary turns
  // into an empty array, whereas an absent one is not created.
  for (const Case& c : {
           Case{"/Resources << /Pattern << /P0 6 0 R >> >>", "Pattern", "[0.5 0 0 0.5 50 50]"},
           Case{"/Resources << /Pattern << /P0 << /PatternType 2 >> >> >>", "Pattern", "[0.5 0 0 0.5 0 0]"},
           Case{"/Resources << /Pattern << /P0 << /PatternType 2 /Matrix /Skew >> >> >>", "Pattern", "error"},
           Case{"/Annots null", "Annots", "[]"},
           Case{"/Annots << /Rect [0 0 1 1] >>", "Annots", "[]"},
           Case{"", "Annots", "absent"},
           // A missing object is null: nothing is mapped or stored under its number.
           Case{"/Annots 9 0 R", "Annots", "null"},
       }) {
    SCOPED_TRACE(c.extra);
    cos::Document doc = one_page("/MediaBox [0 0 612 792] " + c.extra);
    doc.begin_update_scope();
    auto pages = get_pages(doc, {0});
    ASSERT_TRUE(pages.has_value());
    AncestorStack& stack = (*pages)[0].ancestors;
    // Has to exist before the transform, since it collects the warnings logged while it is alive.
    logging::CaptureSink capture(logging::Level::Warn);
    auto done = transform_page(doc, stack, half);
    // Both sides are booleans: the warning must appear for the dictionary case and must not appear
    // for the others, including null.
    EXPECT_EQ(capture.contains(logging::Level::Warn, "page /Annots is a dictionary, not an array; "
                                                     "replaced by an empty array"),
              c.extra.find("/Annots <<") != std::string::npos);
    if (c.after == "error") {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().render(), "/Resources: Type mismatch. Expected Matrix, found /name.");
      // After a failed transform there is no result to look at, so the remaining checks are
      // skipped.
      continue;
    }
    ASSERT_TRUE(done.has_value()) << done.error().render();
    // Object 9 is named by one case but not defined. Storing anything under that number would turn
    // a dangling reference into a real object.
    EXPECT_FALSE(doc.cache().is_changed(9));
    if (c.key == "Pattern") {
      // The path is walked through references, so the check is the same for a pattern in object 6
      // and for one written directly in the resources.
      auto matrix = cos::get_path<cos::Object>(doc, stack.page(), cos::Path{"Resources", "Pattern", "P0", "Matrix"});
      ASSERT_TRUE(matrix.has_value());
      EXPECT_EQ(flat(matrix->fmt_display()), c.after);
    } else {
      EXPECT_EQ(shown(doc, stack.page(), c.key), c.after);
    }
  }
}

TEST(PageTransform, UnwritableMatrixChangesNothing) {
  cos::Document doc = one_page("/MediaBox [0 0 612 792] /TrimBox [1 1 2 2]");
  auto pages = get_pages(doc, {0});
  ASSERT_TRUE(pages.has_value());
  AncestorStack& stack = (*pages)[0].ancestors;
  // A copy, not a reference, because transform_page works on the very dictionary that stack.page()
  // returns.
  const cos::Dictionary before = stack.page();
  auto done = transform_page(doc, stack, Matrix{INFINITY, 0, 0, 1, 0, 0});
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), ErrorKind::InvalidInput);
  // The matrix must be refused before the first edit: the page has a /TrimBox and a /MediaBox, and
  // a late failure could leave it partly changed.
  EXPECT_EQ(stack.page(), before);
}

// Page 1 (200 x 300) and page 2 (400 x 600) share an indirect /TrimBox and
// /Resources with a pattern; page 1 has an indirect link. One step scales
// page 1 by a half and page 2 by a quarter; the next turns page 1 a
// quarter. Each page's objects show its own matrices.
TEST(PageTransform, SharedObjectsFollowEachPagesMatrix) {
  testing::PageTreeFile file;
  // The root's number is needed for /Parent in the pages before its own contents are known;
  // pages_node fills it in once both pages exist.
  const std::uint32_t root = file.reserve();
  const std::uint32_t trim = file.add("[10 10 190 290]");
  const std::uint32_t pattern = file.add(
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> "
      "/Matrix [1 0 0 1 5 5] >>");
  const std::uint32_t resources =
      file.add("<< /Pattern << /P0 " + file.ref(pattern) + " >> /Font << /F1 " + file.ref(file.font()) + " >> >>");
  const std::uint32_t link = file.add("<< /Type /Annot /Subtype /Link /Rect [20 20 60 40] /Border [0 0 0] >>");
  const std::string text = "/Pattern cs /P0 scn 0 0 100 100 re f BT /F1 24 Tf 20 200 Td (Page) Tj ET";
  const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  const std::uint32_t a = file.add("<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 200 300] /TrimBox " +
                                   file.ref(trim) + " /Resources " + file.ref(resources) + " /Contents " +
                                   file.ref(content) + " /Annots [" + file.ref(link) + "] >>");
  const std::uint32_t b = file.add("<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 400 600] /TrimBox " +
                                   file.ref(trim) + " /Resources " + file.ref(resources) + " /Contents " +
                                   file.ref(content) + " >>");
  file.pages_node(root, {a, b}, "2");
  cos::Document doc = testing::open_bytes(file.finish(root));

  // One call is one update with its own scope, in which several pages may move. The lambda returns
  // nothing because ASSERT macros need a void function; a failed ASSERT leaves only the lambda,
  // not the test.
  auto step = [&doc](std::vector<std::pair<std::uint64_t, Matrix>> moves) {
    doc.begin_update_scope();
    for (auto& [index, m] : moves) {
      // Pages are fetched anew for each move, so the second page is read after the first has been
      // stored and would show any change that leaked through a shared object.
      auto pages = get_pages(doc, {index});
      ASSERT_TRUE(pages.has_value());
      PageEntry& page = (*pages)[0];
      ASSERT_TRUE(transform_page(doc, page.ancestors, m).has_value());
      ASSERT_TRUE(mutate_crop_and_media_box(doc, page.ancestors, m).has_value());
      // Stores the changed page from the stack under its own number. Without this the saved file
      // would still have the old page.
      doc.set_object(page.id, page.ancestors.page());
    }
  };
  // Both pages end up 100 x 150: 200 x 300 by a half and 400 x 600 by a quarter. Their shared
  // objects still have to differ, since each page was scaled by another factor.
  step({{0, Matrix{0.5, 0, 0, 0.5, 0, 0}}, {1, Matrix{0.25, 0, 0, 0.25, 0, 0}}});
  // Maps (x, y) to (y, 100 - x), a quarter turn clockwise. The 100 is the page's width after the
  // first step and brings the result back to the origin. Only page 1 moves, so its objects carry
  // both matrices and page 2's keep one.
  step({{0, Matrix{0, -1, 1, 0, 0, 100}}});

  auto bytes = cos::Document::serialize(std::move(doc));
  ASSERT_TRUE(bytes.has_value());
  const auto path = testing::fresh_dir("page_transform") / "shared.pdf";
  testing::write_file(path, *bytes);
  EXPECT_EQ(testing::qpdf_check(path).status, 0) << testing::qpdf_check(path).output;

  testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  const auto pages = json.pages();
  ASSERT_EQ(pages.size(), 2u);
  const auto pa = json.object(pages[0]);
  const auto pb = json.object(pages[1]);
  using V = std::vector<double>;
  // Halved to 100 x 150 and then turned, page 1 becomes 150 x 100, while page 2 stays upright.
  EXPECT_EQ(json.numbers(json.at(pa, "/MediaBox")), (V{0, 0, 150, 100}));
  EXPECT_EQ(json.numbers(json.at(pb, "/MediaBox")), (V{0, 0, 100, 150}));
  // [10 10 190 290] halves to [5 5 95 145]. The turn makes x run from 5 to 145 and y from 100 - 95
  // = 5 to 100 - 5 = 95.
  EXPECT_EQ(json.numbers(json.at(pa, "/TrimBox")), (V{5, 5, 145, 95}));
  // The same box times a quarter. Any trace of page 1's matrices would show here.
  EXPECT_EQ(json.numbers(json.at(pb, "/TrimBox")), (V{2.5, 2.5, 47.5, 72.5}));
  const auto pattern_of = [&json](const nlohmann::json& page) {
    return json.numbers(json.at(json.at(json.at(json.at(page, "/Resources"), "/Pattern"), "/P0"), "/Matrix"));
  };
  // The offset (5, 5) halves to (2.5, 2.5) and turns to (2.5, 100 - 2.5). The new matrices are
  // applied after the pattern's own, in the order of the steps.
  EXPECT_EQ(pattern_of(pa), (V{0, -0.5, 0.5, 0, 2.5, 97.5}));
  EXPECT_EQ(pattern_of(pb), (V{0.25, 0, 0, 0.25, 1.25, 1.25}));
  const auto annot = json.resolve(json.at(pa, "/Annots")[0]);
  // [20 20 60 40] halves to [10 10 30 20] and turns to [10 70 20 90]. The link is an indirect
  // object, so its change has to survive from one step to the next.
  EXPECT_EQ(json.numbers(json.at(annot, "/Rect")), (V{10, 70, 20, 90}));
  // /OH equals the height of the moved /Rect, 90 - 70, and not the height the link had at first.
  EXPECT_EQ(json.at(annot, "/OH").get<double>(), 20);
}

// A page turned a quarter clockwise, halved and moved back to the origin
// looks like the page shown with /Rotate 90 at half the resolution.
TEST(PageTransform, QuarterTurnScaleAndShiftAsReadersSeeThem) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t link = file.add("<< /Type /Annot /Subtype /Link /Rect [20 30 120 80] /Border [0 0 0] >>");
  const std::uint32_t page = file.page(root, 1, "/MediaBox [0 0 300 500] /TrimBox [10 20 290 480] /Annots [" +
                                                    file.ref(link) + "]");
  file.pages_node(root, {page}, "1");
  const std::string source_bytes = file.finish(root);
  cos::Document doc = testing::open_bytes(source_bytes);
  doc.begin_update_scope();
  auto pages = get_pages(doc, {0});
  ASSERT_TRUE(pages.has_value());
  PageEntry& entry = (*pages)[0];
  // Maps (x, y) to (y / 2, 150 - x / 2), so the 300 x 500 page becomes 250 x 150. The 150 is half
  // the old width and keeps the result at the origin.
  const Matrix turn{0, -0.5, 0.5, 0, 0, 150};
  ASSERT_TRUE(transform_page(doc, entry.ancestors, turn).has_value());
  ASSERT_TRUE(mutate_crop_and_media_box(doc, entry.ancestors, turn).has_value());
  doc.set_object(entry.id, entry.ancestors.page());
  auto bytes = cos::Document::serialize(std::move(doc));
  ASSERT_TRUE(bytes.has_value());
  const auto dir = testing::fresh_dir("page_transform_turn");
  const auto path = dir / "turned.pdf";
  testing::write_file(path, *bytes);
  ASSERT_EQ(testing::qpdf_check(path).status, 0);

  const std::string info = testing::run_tool("pdfinfo -box " + testing::quoted(path)).output;
  // Compared as printed by pdfinfo, so the spacing and the two decimals are part of the
  // expectation.
  EXPECT_NE(info.find("MediaBox:            0.00     0.00   250.00   150.00"), std::string::npos) << info;
  // From [10 20 290 480]: x runs from 20 / 2 to 480 / 2, and y from 150 - 145 to 150 - 5.
  EXPECT_NE(info.find("TrimBox:            10.00     5.00   240.00   145.00"), std::string::npos) << info;
  testing::QpdfJson json(path);
  const auto annot = json.resolve(json.at(json.object(json.pages()[0]), "/Annots")[0]);
  // [20 30 120 80] gives x from 15 to 40 and y from 150 - 60 = 90 to 150 - 10 = 140. The height of
  // 50 is also the /OH expected below.
  EXPECT_EQ(json.numbers(json.at(annot, "/Rect")), (std::vector<double>{15, 90, 40, 140}));
  EXPECT_EQ(json.at(annot, "/OH").get<double>(), 50);

  // The source shown turned, at half the resolution: the same pixels, bar
  // a little anti-aliasing at the clip.
  const auto reference = dir / "reference.pdf";
  // Opened again from the source bytes, because the first document was changed and then moved into
  // serialize.
  cos::Document ref_doc = testing::open_bytes(source_bytes);
  auto ref_pages = get_pages(ref_doc, {0});
  ASSERT_TRUE(ref_pages.has_value());
  (*ref_pages)[0].ancestors.page_mut().set("Rotate", cos::Object::number(90));
  ref_doc.set_object((*ref_pages)[0].id, (*ref_pages)[0].ancestors.page());
  testing::write_file(reference, *cos::Document::serialize(std::move(ref_doc)));
  // The changed page has half the size in points, so it is rendered at twice the resolution of the
  // reference. Both pictures get the same dimensions: 250 points at 100 dpi equal 500 points at 50
  // dpi.
  const auto got = testing::page_pixels(path, 100);
  const auto want = testing::page_pixels(reference, 50);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(want.size(), 1u);
  // Equal sizes are asserted first, since the loop below indexes both pictures with one counter.
  ASSERT_EQ(got[0].size(), want[0].size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < got[0].size(); ++i) {
    if (got[0][i] != want[0][i]) ++differing;
  }
  // Fewer than one entry in 200, or half a percent, may differ. A wrong turn or shift would move
  // far more than that.
  EXPECT_LT(differing, got[0].size() / 200) << differing << " of " << got[0].size();
}

// A page turned by 30 degrees that shows [20 20 280 180]: what becomes of
// each of its annotations. One without an appearance has its /Rect alone
// moved (cut to the shown area first); one marked NoRotate moves upright
// with its upper-left corner; one with appearances gets new forms (a
// stream named twice, one form); one that showed nothing goes, and so does
// its popup, and an annotation that stays loses the /Popup that went.
// A page turned by an angle that is no quarter turn draws its form's shown
// widgets in one form after its content, kept apart by q and Q, and lists
// no form widget in /Annots; widgets of no form and other annotations stay
// annotations. What the form and the widgets hold stays as it was.
TEST(PageTransform, TurnedFormWidgetsDrawnIntoThePage) {
  struct Case {
    std::string resources;
    std::string name;
  };
  // The second case already has an /XObject called Fields, so the new form has to take the next
  // free name, Fields2, and leave the old entry in place.
  for (const Case& c : {Case{"", "Fields"}, Case{"/XObject << /Fields 5 0 R >>", "Fields2"}}) {
    SCOPED_TRACE(c.name);
    testing::PageTreeFile file;
    const std::uint32_t root = file.reserve();
    // The box is 40 x 20, the same size as the widgets' /Rect, so drawing the look needs a shift
    // but no scaling.
    const std::uint32_t look =
        file.add("<< /BBox [0 0 40 20] /Length 14 >>\nstream\n0 0 10 10 re f\nendstream");
    // Closes both the /AP dictionary and the annotation around it, so the strings it is added to
    // must leave their outer dictionary open.
    const std::string ap = " /AP << /N " + file.ref(look) + " >> >>";
    const std::uint32_t text =
        file.add("<< /Type /Annot /Subtype /Widget /FT /Tx /V (a) /Rect [50 50 90 70]" + ap);
    // Flag value 2 is the Hidden bit. The widget belongs to the form, so it leaves /Annots like
    // the others, but nothing is drawn for it.
    const std::uint32_t hidden =
        file.add("<< /Type /Annot /Subtype /Widget /F 2 /FT /Tx /V (b) /Rect [50 90 90 110]" + ap);
    // A widget that neither /Fields nor any /Kids mentions. It belongs to no field and therefore
    // remains an annotation.
    const std::uint32_t loose = file.add("<< /Type /Annot /Subtype /Widget /Rect [100 50 140 70]" + ap);
    const std::uint32_t square = file.add("<< /Type /Annot /Subtype /Square /Rect [150 50 190 70] >>");
    // A kid that its field names in /Kids alone, without /Parent.
    const std::uint32_t orphan = file.add("<< /Type /Annot /Subtype /Widget /Rect [50 120 90 140]" + ap);
    // The field is reached from the form and the widget from the field, so membership has to be
    // found from the top down; the widget itself gives no hint of it.
    const std::uint32_t group = file.add("<< /FT /Btn /T (g) /Kids [" + file.ref(orphan) + "] >>");
    const std::uint32_t page = file.add(
        "<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 300 200] /Contents " +
        file.ref(look) + " /Resources << " + c.resources + " >> /Annots [" + file.ref(text) + " " +
        file.ref(hidden) + " " + file.ref(loose) + " " + file.ref(square) + " " + file.ref(orphan) +
        "] >>");
    file.pages_node(root, {page}, "1");
    cos::Document doc = testing::open_bytes(file.finish(
        root, "/AcroForm << /Fields [" + file.ref(text) + " " + file.ref(hidden) + " " +
                  file.ref(group) + "] /DA (/Helv 9 Tf 0 g) /NeedAppearances true >>"));
    // Taken before the transform to show at the end that drawing the field does not alter the
    // widget object, its value or its appearance entry.
    const std::string widget_before = doc.get_object(cos::Id{text, 0})->fmt_display();
    doc.begin_update_scope();
    auto pages = get_pages(doc, {0});
    ASSERT_TRUE(pages.has_value());
    AncestorStack& stack = (*pages)[0].ancestors;
    // The angle is in degrees. 30 is no quarter turn, which is what makes the transform draw the
    // form's widgets into the page.
    const Matrix r = Matrix::rotation(30);
    ASSERT_TRUE(transform_page(doc, stack, r).has_value());

    EXPECT_EQ(shown(doc, stack.page(), "Annots"),
              "[" + file.ref(loose) + " " + file.ref(square) + "]");
    const cos::Array& contents = *stack.page().get("Contents")->as_array();
    // The four parts are q, the matrix prefix, the old content, and Q followed by the new form.
    // The q and Q confine the prefix to the old content, so the form starts from an unchanged
    // state.
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(testing::decoded(doc, *contents[0].as_ref()), "q\n");
    // The old content is still the third part by reference, so its stream is shared and not
    // copied.
    EXPECT_EQ(*contents[2].as_ref(), (cos::Id{look, 0}));
    EXPECT_EQ(testing::decoded(doc, *contents[3].as_ref()), "Q\n/" + c.name + " Do\n");
    auto resources = doc.resolve(*stack.page().get("Resources"));
    const cos::Object* fields = resources->as_dictionary()->get("XObject")->as_dictionary()->get(c.name);
    ASSERT_NE(fields, nullptr);
    auto form = doc.resolve(*fields);
    const cos::Dictionary& dict = form->as_stream()->dictionary;
    // The box is the page's area in old coordinates. The form is drawn after Q, where the page's
    // matrix no longer applies, so it has to carry that matrix itself.
    EXPECT_EQ(flat(dict.get("BBox")->fmt_display()), "[0 0 300 200]");
    EXPECT_EQ(*dict.get("Matrix"), matrix_object(r));
    // The shown text field, drawn by a look made from its value, and the
    // button by its own look.
    EXPECT_EQ(testing::decoded(doc, *fields->as_ref()),
              "q\n1 0 0 1 50 50 cm\n/F1 Do\nQ\nq\n1 0 0 1 50 120 cm\n/F2 Do\nQ\n");
    // The button's look is used by reference, not copied. Only the text field needed a new stream,
    // because its look is made from its value.
    EXPECT_EQ(*dict.get("Resources")->as_dictionary()->get("XObject")->as_dictionary()->get("F2"),
              cos::Object(cos::Id{look, 0}));
    auto drawn = doc.resolve(*dict.get("Resources")->as_dictionary()->get("XObject")
                                  ->as_dictionary()->get("F1"));
    // The drawn stream must show the value of /V, which the widget's own look, a plain filled
    // rectangle, does not contain.
    EXPECT_NE(testing::decoded(doc, *drawn->as_stream()).find("(a) Tj"), std::string::npos);
    EXPECT_EQ(doc.get_object(cos::Id{text, 0})->fmt_display(), widget_before);
  }
}

// Broken forms on a turned page: the turn succeeds, every widget of the
// form leaves /Annots, and what cannot be drawn is not.
TEST(PageTransform, TurnedFormWidgetsOfBrokenForms) {
  struct Case {
    const char* name;
    std::string widget;  // object 5, a widget of the field object 6
    std::string field;
    // Whether the page's resources end up with a /Fields form.
    bool drawn;
  };
  // In the first case objects 5 and 6 are each other's parent, so walking upwards has to stop by
  // itself. In the second, fitting a box of 1e-300 onto a /Rect of 1e300 needs a scale beyond the
  // range of a double. The last field lists itself among its /Kids before and after the widget,
  // which must still be found.
  const std::vector<Case> cases{
      {"a /Parent cycle", "/Parent 6 0 R /FT /Tx /V (a) /Rect [10 10 50 30]",
       "<< /Parent 5 0 R /Kids [5 0 R] /T (c) >>", true},
      {"a look of no size on a vast /Rect",
       "/Parent 6 0 R /Rect [0 0 1e300 1e300] /AP << /N 7 0 R >>", "<< /FT /Btn /Kids [5 0 R] >>",
       false},
      {"a field type that is no name", "/Parent 6 0 R /Rect [10 10 50 30]",
       "<< /FT (Tx) /V 7 /Kids [5 0 R] >>", false},
      {"a widget its field names in a /Kids cycle alone", "/FT /Tx /V (a) /Rect [10 10 50 30]",
       "<< /Kids [6 0 R 5 0 R 6 0 R] /T (k) >>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::testing::PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /NeedAppearances "
                "true /DA (/Helv 0 Tf 0 g) >> >>");
    b.object(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    // The page has neither /Contents nor /Resources, so a drawn form has to create what it needs.
    // The null, the square and the reference to a missing object are there to show that only the
    // form's widget is taken out.
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [5 0 R null 9 0 R "
                "999 0 R] >>");
    b.object(5, "<< /Type /Annot /Subtype /Widget " + c.widget + " >>");
    b.object(6, c.field);
    b.object(7, "<< /BBox [0 0 1e-300 1e-300] /Length 0 >>\nstream\n\nendstream");
    b.object(9, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
    cos::Document doc = cos::testing::opened(b);
    doc.begin_update_scope();
    auto pages = get_pages(doc, {0});
    ASSERT_TRUE(pages.has_value());
    AncestorStack& stack = (*pages)[0].ancestors;
    ASSERT_TRUE(transform_page(doc, stack, Matrix::rotation(30)).has_value());
    // The remaining entries keep their order and form: null is not dropped, and the dangling
    // reference is neither resolved nor replaced.
    EXPECT_EQ(shown(doc, stack.page(), "Annots"), "[null 9 0 R 999 0 R]");
    const cos::Object* resources = stack.page().get("Resources");
    // When nothing is drawn the page may have no /Resources at all, so the pointer is tested
    // before it is followed.
    const bool has_fields = resources != nullptr &&
                            flat(doc.resolve(*resources)->fmt_display()).find("/Fields") !=
                                std::string::npos;
    EXPECT_EQ(has_fields, c.drawn);
  }
}

TEST(PageTransform, TurnedAnnotations) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // Adds a form whose drawing is the same each time, 14 bytes long; only its box and matrix vary
  // with the keys.
  const auto look = [&](const std::string& keys) {
    return file.add("<< /Type /XObject /Subtype /Form " + keys + " /Length 14 >>\nstream\n0 0 10 10 re f\nendstream");
  };
  const std::uint32_t on = look("/BBox [0 0 10 10]");
  // Its /Matrix turns the look a quarter, so the redrawn form has to take this matrix into account
  // as well as the page's.
  const std::uint32_t off = look("/BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]");
  // Numbers are reserved up front because the annotations and their popups refer to each other.
  const std::uint32_t note_popup = file.reserve();
  const std::uint32_t lost_popup = file.reserve();
  const std::uint32_t lost = file.reserve();
  struct Case {
    std::string name;
    std::string dict;
    // The expected /Rect after the turn; an empty value means that the annotation must be gone
    // from /Annots.
    std::optional<Rectangle> rect;  // none: left out
    // The state of /AP /N afterwards: no /AP at all, the old reference kept, a new form, or, for a
    // look that is missing, a null.
    std::string ap;                 // "none", "same", "redrawn"
  };
  const Matrix r = Matrix::rotation(30);
  const auto turned = [&r](Rectangle rect) { return rect.transform(r); };
  // (40, 170) turned, the upper-left corner of the note.
  const double nx = r.map_x(40, 170);
  // The corner lands at about (119.64, 127.22). The expected box hangs from there, 20 to the right
  // and 20 down, so the note keeps its size and stays upright.
  const double ny = r.map_y(40, 170);
  // The shown area is [20 20 280 180]. The link across is cut at x = 280 before it is turned, and
  // the square across becomes [200 20 280 60]. The square outside ends at y = 17, below the area,
  // and is dropped. Flag value 28 on the note is Print, NoZoom and NoRotate (4 + 8 + 16).
  const std::vector<Case> cases{
      {"link inside", "/Subtype /Link /Rect [100 60 200 140]", turned({100, 60, 200, 140}), "none"},
      {"link across", "/Subtype /Link /Rect [250 100 300 120]", turned({250, 100, 280, 120}), "none"},
      {"note kept upright", "/Subtype /Text /F 28 /Rect [40 150 60 170] /AP << /N " + file.ref(on) +
           " >> /Popup " + file.ref(note_popup),
       Rectangle{nx, ny - 20, nx + 20, ny}, "same"},
      {"widget inside", "/Subtype /Widget /Rect [60 40 100 60] /AS /On /AP << /N << /On " + file.ref(on) +
           " /Off " + file.ref(off) + " >> /D " + file.ref(on) + " >>",
       turned({60, 40, 100, 60}), "redrawn"},
      {"square across", "/Subtype /Square /Rect [200 0 320 60] /AP << /N " + file.ref(on) + " >>",
       turned({200, 20, 280, 60}), "redrawn"},
      // Read as null, not redrawn: no new form may take the missing number.
      {"square whose look is missing", "/Subtype /Square /Rect [150 100 170 120] /AP << /N 999 0 R >>",
       turned({150, 100, 170, 120}), "null"},
      {"square outside", "/Subtype /Square /Rect [240 2 270 17] /AP << /N " + file.ref(on) +
           " >> /Popup " + file.ref(lost_popup),
       std::nullopt, ""},
  };
  std::string annots;
  std::vector<std::uint32_t> ids;
  for (const Case& c : cases) {
    // The dropped square uses the number reserved above because its popup names it as /Parent; the
    // other cases take new numbers as they come.
    const std::uint32_t id = c.name == "square outside" ? lost : file.reserve();
    file.set(id, "<< /Type /Annot " + c.dict + " >>");
    ids.push_back(id);
    annots += file.ref(id) + " ";
  }
  // Index 2 is the note's place in the case list, and the warning check below uses index 5 in the
  // same way. Reordering the cases means changing both.
  const std::uint32_t note = ids[2];
  // This popup lies to the right of x = 280, outside the shown area, so it is dropped even though
  // its note stays.
  file.set(note_popup, "<< /Type /Annot /Subtype /Popup /Parent " + file.ref(note) + " /Rect [290 150 390 190] >>");
  // This one lies inside the shown area and would stay on its own; it goes because its parent is
  // dropped.
  file.set(lost_popup, "<< /Type /Annot /Subtype /Popup /Parent " + file.ref(lost) + " /Rect [100 100 150 120] >>");
  const std::uint32_t page =
      file.page(root, 1, "/MediaBox [0 0 300 200] /CropBox [20 20 280 180] /Annots [" + annots +
                             file.ref(note_popup) + " " + file.ref(lost_popup) + "]");
  file.pages_node(root, {page}, "1");
  cos::Document doc = testing::open_bytes(file.finish(root));
  doc.begin_update_scope();
  auto pages = get_pages(doc, {0});
  ASSERT_TRUE(pages.has_value());
  AncestorStack& stack = (*pages)[0].ancestors;
  logging::CaptureSink capture(logging::Level::Warn);
  ASSERT_TRUE(transform_page(doc, stack, r).has_value());

  auto list = doc.resolve(*stack.page().get("Annots"));
  ASSERT_TRUE(list.has_value() && list->as_array() != nullptr);
  std::vector<cos::Object> kept = list->as_array()->items();
  std::vector<cos::Object> want;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Neither popup is added to the wanted list, and the order is that of the old array, so the
    // comparison also checks that nothing was rearranged.
    if (cases[i].rect) want.push_back(cos::Object(cos::Id{ids[i], 0}));
  }
  ASSERT_EQ(kept, want);
  EXPECT_TRUE(capture.contains(logging::Level::Warn,
                               "annotation " + std::to_string(ids[5]) +
                                   " 0 R: /AP /N refers to 999 0 R, which is missing; read as "
                                   "null, nothing of it is mapped"));
  std::size_t at = 0;
  for (const Case& c : cases) {
    // A dropped case has no entry in kept. It must be skipped before the counter moves on, or the
    // later cases would be compared with the wrong annotation.
    if (!c.rect) continue;
    SCOPED_TRACE(c.name);
    auto annotation = doc.resolve(kept[at++]);
    ASSERT_TRUE(annotation.has_value() && annotation->as_dictionary() != nullptr);
    const cos::Dictionary& dict = *annotation->as_dictionary();
    auto rect = Rectangle::from_object(doc, *dict.get("Rect"));
    ASSERT_TRUE(rect.has_value());
    // A small tolerance, because coordinates that contain sines and cosines of 30 degrees are
    // rounded when stored.
    EXPECT_NEAR(rect->x0, c.rect->x0, 1e-3);
    EXPECT_NEAR(rect->y0, c.rect->y0, 1e-3);
    EXPECT_NEAR(rect->x1, c.rect->x1, 1e-3);
    EXPECT_NEAR(rect->y1, c.rect->y1, 1e-3);
    // The note is the one kept case that had a /Popup. A reference left behind would point at an
    // annotation the page no longer lists.
    EXPECT_FALSE(dict.contains("Popup"));
    const cos::Object* ap = dict.get("AP");
    if (c.ap == "none") {
      EXPECT_EQ(ap, nullptr);
      continue;
    }
    ASSERT_NE(ap, nullptr);
    const cos::Object* normal = ap->as_dictionary()->get("N");
    if (c.ap == "same" || c.ap == "null") {
      // A default Object stands for null, the value expected where the look was missing.
      EXPECT_EQ(*normal, c.ap == "same" ? cos::Object(cos::Id{on, 0}) : cos::Object());
      continue;
    }
    // Each new form is placed as it stands: its /BBox is the new /Rect.
    std::vector<cos::Object> forms;
    // The widget's /N is a dictionary of states rather than one stream, so both of its looks have
    // to be redrawn.
    if (const cos::Dictionary* states = normal->as_dictionary()) {
      forms = {*states->get("On"), *states->get("Off")};
      // /D named the same stream as the On state, so both must refer to one new form. Off came
      // from another stream and needs a form of its own.
      EXPECT_EQ(*ap->as_dictionary()->get("D"), forms[0]);
      EXPECT_NE(forms[0], forms[1]);
    } else {
      forms = {*normal};
    }
    for (const cos::Object& form : forms) {
      auto stream = doc.resolve(form);
      ASSERT_TRUE(stream.has_value() && stream->as_stream() != nullptr);
      const cos::Dictionary& keys = stream->as_stream()->dictionary;
      // With the box equal to /Rect and no /Matrix, a reader fits the form with the identity and
      // does not turn or scale it a second time.
      EXPECT_EQ(*keys.get("BBox"), *dict.get("Rect"));
      EXPECT_EQ(keys.get("Matrix"), nullptr);
    }
    // The old /Rect [200 0 320 60] is 120 x 60 and the look's box 10 x 10, which gives the scale
    // 12 by 6 and the shift to (200, 0). The clip is the shown area, 280 - 20 = 260 wide and 180 -
    // 20 = 160 high. It comes after the page's matrix, so it is in old coordinates.
    if (c.name == "square across") {
      // Turned, cut to the shown area, fitted into the old /Rect.
      EXPECT_EQ(testing::decoded(doc, *forms[0].as_ref()),
                "0.8660254 -0.5 0.5 0.8660254 0 0 cm\n20 20 260 160 re W n\n"
                "12 0 0 6 200 0 cm /A Do\n");
    }
  }
}

}  // namespace
}  // namespace corvel::pdf
