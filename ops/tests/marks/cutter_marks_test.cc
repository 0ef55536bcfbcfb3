// Cutter marks: where the marks land (in the page as shown), their
// content, the edge marks, removeArtwork and the refusals.

#include "marks/cutter_marks.h"

#include <gtest/gtest.h>

#include "support/image_oracles.h"
#include "support/marks_docs.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

namespace cos = corvel::cos;
using corvel::testing::Raster;
using corvel::testing::render_page;

// Expected numbers below follow from these values. A mark's centre lies margin + size / 2 = 5 + 5
// = 10 inside the page edge, and the key mark's centre 50 further along, at 60. The other fields
// keep their defaults, which the golden content shows as corners only, with the key mark near the
// top left.
CutterMarksValues square_marks() {
  CutterMarksValues v;
  v.shape = CutterMarkShape::Square;
  v.size = 10;
  v.margin = 5;
  v.key_mark_distance = 50;
  return v;
}

// The raster counts rows from the top while PDF counts from the bottom, so callers pass the page
// height minus y. The casts cut to whole pixels, which needs a raster of one pixel per point; the
// tests assert its width first.
bool dark(const Raster& r, double x, double y_from_top) {
  const auto p = r.at(static_cast<int>(x), static_cast<int>(y_from_top));
  return p[0] < 100 && p[1] < 100 && p[2] < 100;
}

TEST(CutterMarks, GoldenContent) {
  // Corner squares run clockwise from the top left, then comes the key mark. The re operator takes
  // the lower left corner, so the top row is at 792 - 5 - 10 = 777 and the right column at 612 - 5
  // - 10 = 597; the key mark starts at 5 + 50 = 55.
  const std::string corners =
      "5 777 10 10 re\nf\n597 777 10 10 re\nf\n597 5 10 10 re\nf\n5 5 10 10 re\nf\n"
      "55 777 10 10 re\nf\n";
  // Dielines are stroked, so their colour is set with CS and SCN, while the filled marks use cs
  // and scn.
  const std::string die_head = "/OC /Die BDC\n/Die CS\n1 SCN\n";
  // The 100 x 50 block moved by (20, 30) spans x 20 to 120 and y 30 to 80. The path starts at its
  // top left corner and returns there before the stroke.
  const std::string block = "20 80 m\n20 30 l\n120 30 l\n120 80 l\n20 80 l\nS\n";
  struct Case {
    std::string name;
    std::string layer;
    bool dielines;
    std::size_t blocks;
    std::string content;
  };
  // The layer name is trimmed before it becomes /Cut. With no layer the marks are painted black (0
  // g) without marked content. Dielines with no blocks still write a BDC and EMC pair around
  // nothing, so the operators stay balanced.
  const Case cases[] = {
      {"plain", "", false, 1, "Q\n0 g\n" + corners},
      {"layer", " Cut ", false, 1, "Q\n/OC /Cut BDC\n/Cut cs\n1 scn\n" + corners + "EMC\n"},
      {"layer and dielines", "Cut", true, 1,
       "Q\n/OC /Cut BDC\n/Cut cs\n1 scn\n" + corners + "EMC\n" + die_head + block + "EMC\n"},
      {"dielines without blocks", "", true, 0, "Q\n0 g\n" + corners + die_head + "EMC\n"},
      {"two blocks", "", true, 2, "Q\n0 g\n" + corners + die_head + block + block + "EMC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = testing::letter_pages(1);
    auto manifest = testing::manifest_of(1, {100, 50}, {1, 0, 0, 1, 20, 30});
    manifest[0].cut_blocks.resize(c.blocks, manifest[0].cut_blocks[0]);
    CutterMarksValues v = square_marks();
    v.layer = c.layer;
    v.dielines = c.dielines;
    v.dielines_layer = "Die";
    v.dielines_color = "#ff0000";
    auto done = add_cutter_marks_to(doc, manifest, v);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    // Index -1 is the last content stream and 0 the first. The artwork is wrapped: a leading
    // stream saves the graphics state with q and the marks stream opens with the matching Q, so a
    // transform or colour left by the artwork does not reach the marks.
    EXPECT_EQ(testing::content_at(doc, 0, -1), c.content);
    EXPECT_EQ(testing::content_at(doc, 0, 0), "q\n");
    testing::save(std::move(doc), "golden_" + std::to_string(&c - cases));
  }
}

TEST(CutterMarks, CircleMark) {
  std::string out;
  // The outline starts at the leftmost point, 10 - 4 = 6, and goes over the top, right and bottom
  // in four Bezier curves. The first control point sits above the start, at 20 + 2.209139 =
  // 22.209139.
  ASSERT_TRUE(fill_circle_mark(out, {10, 20}, 4).has_value());
  // k = 0.5522848 x 4 = 2.2091392 in single precision.
  EXPECT_EQ(out,
            "6 20 m\n6 22.209139 7.790861 24 10 24 c\n12.209139 24 14 22.209139 14 20 c\n"
            "14 17.790861 12.209139 16 10 16 c\n7.790861 16 6 17.790861 6 20 c\nf\n");
}

// Size 10 and margin 5 on a 612 x 792 page: inside the media box the
// centres lie 10 inside its corners, outside the TrimBox [50 50 562 742]
// 10 outside its corners; an outside renderer shows them there.
TEST(CutterMarks, MarkCentresInPixels) {
  struct Case {
    std::string name;
    CutterMarkSide side;
    CutterMarkBox box;
    std::vector<MarkPoint> centres;  // page coordinates
  };
  const Case cases[] = {
      {"inside media",
       CutterMarkSide::Inside,
       CutterMarkBox::Media,
       {{10, 782}, {602, 782}, {602, 10}, {10, 10}}},
      {"outside trim",
       CutterMarkSide::Outside,
       CutterMarkBox::Trim,
       {{40, 752}, {572, 752}, {572, 40}, {40, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = testing::numbered_doc({"/MediaBox [0 0 612 792] /TrimBox [50 50 562 742]"});
    auto manifest = testing::manifest_of(1);
    CutterMarksValues v = square_marks();
    v.shape = CutterMarkShape::Circle;
    v.side = c.side;
    v.box = c.box;
    auto done = add_cutter_marks_to(doc, manifest, v);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    const Raster r =
        render_page(testing::save(std::move(doc), "centres_" + std::to_string(&c - cases)));
    ASSERT_EQ(r.width, 612);
    for (const MarkPoint& p : c.centres) {
      SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y));
      EXPECT_TRUE(dark(r, p.x, 792 - p.y));
      // A circle of radius 5: dark 3 away, white 7 away.
      EXPECT_TRUE(dark(r, p.x + 3, 792 - p.y));
      EXPECT_FALSE(dark(r, p.x + 7, 792 - p.y));
      EXPECT_FALSE(dark(r, p.x, 792 - p.y + 7));
    }
  }
}

TEST(CutterMarks, EdgeMarks) {
  const corvel::pdf::Rectangle box{0, 0, 500, 300};
  struct Case {
    double spacing;
    std::vector<double> top;  // x of the top-edge marks
    std::size_t side_marks;   // on each of the left and right edges
  };
  // An edge is split into round(length / spacing) equal gaps, with marks on the inner division
  // points, one fewer than the gaps. Spacing 100 splits 500 into 5 gaps, so 4 marks at 100 to 400.
  // A negative spacing gives no edge marks rather than an error.
  const Case cases[] = {
      {100, {100, 200, 300, 400}, 2},                // 300 / 100 = 3
      {200, {500.0 / 3, 500.0 / 3 + 500.0 / 3}, 1},  // round(2.5) = 3 across, round(1.5) = 2 up
      {400, {}, 0},                                  // round(1.25) = 1: none
      {-100, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    // The box given here already runs through the mark centres, so size 10 and margin 5 do not
    // shift the points.
    CutterMarksValues v = square_marks();
    v.locations = CutterMarkLocations::CornersAndEdges;
    v.spacing = c.spacing;
    auto points = cutter_mark_points(box, v);
    ASSERT_TRUE(points.has_value()) << points.error().render();
    ASSERT_EQ(points->size(), 5 + 2 * c.top.size() + 2 * c.side_marks);
    // Top and bottom marks alternate after the four corners and the key mark, the top one first.
    // The side marks are checked only by number, through the total size.
    for (std::size_t i = 0; i < c.top.size(); ++i) {
      EXPECT_EQ((*points)[5 + 2 * i], (MarkPoint{c.top[i], 300}));
      EXPECT_EQ((*points)[6 + 2 * i], (MarkPoint{c.top[i], 0}));
    }
  }
  // Corners only: exactly the four corners and the key mark; a key-mark
  // distance of 0 puts the key mark on a corner.
  CutterMarksValues corners = square_marks();
  corners.key_mark_distance = 0;
  auto points = cutter_mark_points(box, corners);
  ASSERT_TRUE(points.has_value());
  // The key mark comes last and stays in the list even when it coincides with the top left corner,
  // so (0, 300) appears twice.
  EXPECT_EQ(*points, (std::vector<MarkPoint>{{0, 300}, {500, 300}, {500, 0}, {0, 0}, {0, 300}}));
  // A spacing that would put half a million marks on an edge is refused.
  CutterMarksValues dense = square_marks();
  dense.locations = CutterMarkLocations::CornersAndEdges;
  dense.spacing = 0.001;
  auto refused = cutter_mark_points(box, dense);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "CutterMarks spacing 0.001 gives 499999 marks on an edge, more than 10000");
}

// On a page turned by /Rotate 90 (shown 300 wide, 200 high) the key mark
// sits by its compass point on the page as shown.
TEST(CutterMarks, KeyMarkOnTurnedPage) {
  struct Case {
    KeyMarkLocation location;
    double x, y;  // shown, from the lower left
  };
  // With margin 0 and size 10 the centres lie 5 inside the shown edges, and the key mark 60 from a
  // corner mark. North-north-west is then x = 5 + 60 = 65 and y = 200 - 5 = 195; north-north-east
  // mirrors it to x = 300 - 65 = 235.
  const Case cases[] = {
      {KeyMarkLocation::NorthNorthWest, 65, 195}, {KeyMarkLocation::NorthNorthEast, 235, 195},
      {KeyMarkLocation::EastNorthEast, 295, 135}, {KeyMarkLocation::EastSouthEast, 295, 65},
      {KeyMarkLocation::SouthSouthEast, 235, 5},  {KeyMarkLocation::SouthSouthWest, 65, 5},
      {KeyMarkLocation::WestSouthWest, 5, 65},    {KeyMarkLocation::WestNorthWest, 5, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.location));
    cos::Document doc = testing::numbered_doc({"/MediaBox [0 0 200 300] /Rotate 90"});
    auto manifest = testing::manifest_of(1);
    CutterMarksValues v = square_marks();
    v.margin = 0;
    v.key_mark_distance = 60;
    v.key_mark_location = c.location;
    auto done = add_cutter_marks_to(doc, manifest, v);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    const Raster r =
        render_page(testing::save(std::move(doc), "key_" + std::to_string(&c - cases)));
    ASSERT_EQ(r.width, 300);
    ASSERT_EQ(r.height, 200);
    EXPECT_TRUE(dark(r, c.x, 200 - c.y));
    // Only the key mark and the corners are drawn.
    int dark_spots = 0;
    // Sampling all eight places, not just the expected one, catches a second key mark at a wrong
    // compass point. The corner marks reach only 5 from their centres and so miss these samples.
    for (const Case& other : cases) dark_spots += dark(r, other.x, 200 - other.y) ? 1 : 0;
    EXPECT_EQ(dark_spots, 1);
  }
}

// Pages with the same marks refer to one marks stream, also when the
// artwork is removed; a page of another size has marks of its own.
TEST(CutterMarks, PagesWithTheSameMarksShareOneStream) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    cos::Document doc =
        testing::numbered_doc({testing::kLetter, "/MediaBox [0 0 300 400]", testing::kLetter});
    auto manifest = testing::manifest_of(3);
    CutterMarksValues v = square_marks();
    v.remove_artwork = remove;
    ASSERT_TRUE(add_cutter_marks_to(doc, manifest, v).has_value());
    // A page's /Contents may be an array or a single reference, and both are accepted; the marks
    // are the last stream either way.
    auto last = [&doc](std::size_t page) {
      const cos::Dictionary dict = testing::page_dict(doc, page);
      const cos::Object* contents = dict.get("Contents");
      if (const cos::Array* list = contents->as_array()) return *list->items().back().as_ref();
      return *contents->as_ref();
    };
    // Object ids are compared, not content, so two equal copies of the stream would fail.
    EXPECT_EQ(last(2), last(0));
    EXPECT_NE(last(1), last(0));
    testing::save(std::move(doc), remove ? "shared_marks_removed" : "shared_marks");
  }
}

// Circle marks are one form, placed at every centre: every page, of any
// size, names the same form, as an outside reader sees it.
TEST(CutterMarks, CircleMarksAreOneForm) {
  cos::Document doc =
      testing::numbered_doc({testing::kLetter, "/MediaBox [0 0 300 400]", testing::kLetter});
  auto manifest = testing::manifest_of(3);
  CutterMarksValues v = square_marks();
  v.shape = CutterMarkShape::Circle;
  ASSERT_TRUE(add_cutter_marks_to(doc, manifest, v).has_value());
  EXPECT_EQ(testing::content_at(doc, 0, -1),
            "Q\n0 g\nq 1 0 0 1 10 782 cm /Mark Do Q\nq 1 0 0 1 602 782 cm /Mark Do Q\n"
            "q 1 0 0 1 602 10 cm /Mark Do Q\nq 1 0 0 1 10 10 cm /Mark Do Q\n"
            "q 1 0 0 1 60 782 cm /Mark Do Q\n");
  const cos::Dictionary page = testing::page_dict(doc, 0);
  const cos::Object* resources = page.get("Resources");
  auto resolved = resources->as_ref() ? doc.get_object(*resources->as_ref())
                                      : corvel::Result<cos::Object>(*resources);
  ASSERT_TRUE(resolved.has_value());
  const cos::Id form = *resolved->as_dictionary()->get("XObject")->as_dictionary()->get("Mark")->as_ref();
  std::string circle;
  ASSERT_TRUE(fill_circle_mark(circle, {0, 0}, 5).has_value());
  // The form draws the circle around the origin with radius 10 / 2 = 5, so the cm translation
  // alone sets its place.
  EXPECT_EQ(corvel::testing::decoded(doc, form), circle);
  const auto path = testing::save(std::move(doc), "circle_form");

  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  std::vector<std::string> forms;
  for (const std::string& ref : json.pages()) {
    const auto named = json.at(json.at(json.object(ref), "/Resources"), "/XObject");
    forms.push_back(named.is_object() && named.contains("/Mark") ? named["/Mark"].get<std::string>()
                                                                 : "none");
  }
  EXPECT_EQ(forms, std::vector<std::string>(3, forms[0]));
  // The box is the radius 5 with 1 to spare on each side. This also needs a real form, whereas the
  // comparison above would hold for three entries of "none".
  EXPECT_EQ(json.numbers(json.at(json.object(forms[0]), "/BBox")),
            (std::vector<double>{-6, -6, 6, 6}));
}

TEST(CutterMarks, RemoveArtworkKeepsTheMarkedPagesAndTheirManifest) {
  cos::Document doc = testing::letter_pages(5);
  auto manifest = testing::manifest_of(5);
  const cos::Id third = testing::page_id(doc, 2);
  CutterMarksValues v = square_marks();
  v.remove_artwork = true;
  // Order and repeats in the range do not matter: pages 1 and 3 are kept, once each and in
  // document order.
  v.page_range = "3, 1, 3";
  auto done = add_cutter_marks_to(doc, manifest, v);
  ASSERT_TRUE(done.has_value()) << done.error().render();
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[0].source_pages[0].page_number, 1u);
  EXPECT_EQ(manifest[1].source_pages[0].page_number, 3u);
  // The pages are numbered as they now stand.
  EXPECT_EQ(manifest[0].page_number, 1u);
  EXPECT_EQ(manifest[1].page_number, 2u);
  EXPECT_TRUE(testing::page_id(doc, 1) == third);
  // With no artwork to shield there is no q stream and no opening Q, so the page's first stream is
  // the marks themselves. Searching with rfind from position 0 tests for a prefix.
  EXPECT_EQ(testing::content_at(doc, 1, 0).rfind("0 g\n5 777 10 10 re\n", 0), 0u);
  const auto path = testing::save(std::move(doc), "remove_artwork");
  EXPECT_EQ(testing::run_tool("qpdf --show-npages " + testing::quoted(path)).output, "2\n");
  // The artwork ("Page n") is gone.
  EXPECT_EQ(testing::run_tool("pdftotext -q " + testing::quoted(path) + " -").output.find("Page"),
            std::string::npos);
}

TEST(CutterMarks, Refusals) {
  struct Case {
    std::string name;
    std::string trailer_extra;
    std::size_t manifest_pages;
    CutterMarksValues values;
    std::string message;
  };
  // The two names differ as typed but are equal once trimmed, and the message shows the trimmed
  // name.
  CutterMarksValues same = square_marks();
  same.layer = "Cut ";
  same.dielines = true;
  same.dielines_layer = " Cut";
  same.dielines_color = "#000000";
  // The spacing is left untouched, so this case relies on its default being 0.
  CutterMarksValues edges = square_marks();
  edges.locations = CutterMarkLocations::CornersAndEdges;
  // In the manifest case the document has two pages and the manifest one. The message counts from
  // 0, so its page 1 is the second page.
  const Case cases[] = {
      {"encrypted", "/Encrypt << /Filter /Standard >>", 2, square_marks(), "encrypted"},
      {"same layer names", "", 2, same,
       "The cutter-mark layer and the dielines layer are both named \"Cut\"; the marks would "
       "not print. Give them different names"},
      {"spacing 0", "", 2, edges,
       "CutterMarks spacing must not be 0 when marks go along the edges"},
      {"short manifest", "", 1, square_marks(), "Manifest doesn't have a page 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = testing::numbered_doc({testing::kLetter, testing::kLetter}, "", {},
                                              "generated.pdf", c.trailer_extra);
    auto manifest = testing::manifest_of(c.manifest_pages);
    auto done = add_cutter_marks_to(doc, manifest, c.values);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().render(), c.message);
  }
}

}  // namespace
}  // namespace ops
