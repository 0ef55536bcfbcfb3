// Overlays: which overlay page lands on which page, where it shows, the
// graphics state of blending and opacity, and the refusals.

#include "marks/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/image_oracles.h"
#include "support/marks_docs.h"

namespace ops {
namespace {

namespace cos = corvel::cos;

// Gives the same name on each run, so resource names can be compared as text. The tests look for
// ten letters after "overlay-", which holds only while the code under test asks for a length of
// 10.
std::string fixed_name(std::size_t n) { return std::string(n, 'q'); }

// The baseline from which each test sets only what it examines. Full opacity with normal blending
// needs no graphics state, and the two paddings differ so that a swap would show.
OverlayValues overlay_values() {
  OverlayValues v;
  v.opacity_percent = 100;
  v.left_padding = 10;
  v.top_padding = 20;
  return v;
}

// Overlay pages of 100 x 50 filled with `fill` (object 4 is the content).
cos::Document overlay_doc(std::size_t pages, const std::string& fill = "0 g") {
  const std::string content = fill + " 0 0 100 50 re f";
  return testing::numbered_doc(
      std::vector<std::string>(pages, "/MediaBox [0 0 100 50] /Contents 4 0 R"), "",
      {"<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// Returns void because ASSERT_TRUE can only be used in such a function. A failure here ends the
// helper, not the calling test, which goes on with the document as it is.
void overlay(cos::Document& doc, std::vector<ManifestPage>& manifest, const OverlayValues& v,
             cos::Document& over, std::size_t over_pages) {
  auto done = overlay_pages(doc, manifest, v, over, testing::manifest_of(over_pages), fixed_name,
                            [](std::uint64_t) {});
  ASSERT_TRUE(done.has_value()) << done.error().render();
}

// The form each page draws (none: -1), numbered by the forms' order.
std::vector<int> overlay_order(const cos::Document& doc, std::size_t pages) {
  std::vector<std::optional<cos::Id>> ids;
  for (std::size_t i = 0; i < pages; ++i) {
    const cos::Dictionary page = testing::page_dict(doc, i);
    const cos::Object* x = nullptr;
    if (const auto* r = page.get("Resources")->as_dictionary()) {
      if (const auto* forms = r->get("XObject"))
        x = forms->as_dictionary()->get("overlay-qqqqqqqqqq");
    }
    ids.push_back(x ? x->as_ref() : std::nullopt);
  }
  std::vector<cos::Id> sorted;
  for (const auto& id : ids) {
    if (id) sorted.push_back(*id);
  }
  // unique drops only equal neighbours, so the ids are sorted first. Form ids 7, 8, 9, 7, 8 leave
  // 7, 8, 9 and give the order 0, 1, 2, 0, 1. A repeated overlay page with a form of its own would
  // push the ranks on to 3 and 4.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<int> order;
  for (const auto& id : ids) {
    order.push_back(
        id ? static_cast<int>(std::find(sorted.begin(), sorted.end(), *id) - sorted.begin()) : -1);
  }
  return order;
}

TEST(Overlay, PageMapping) {
  struct Case {
    std::size_t base, over;
    bool repeat;
    std::vector<int> order;
  };
  const Case cases[] = {
      {5, 3, false, {0, 1, 2, -1, -1}},
      {5, 3, true, {0, 1, 2, 0, 1}},
      {5, 5, false, {0, 1, 2, 3, 4}},  // two pages repeated to five by the runner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.over) + " " +
                 std::to_string(c.repeat));
    cos::Document doc = testing::letter_pages(c.base);
    auto manifest = testing::manifest_of(c.base);
    cos::Document over = overlay_doc(c.over);
    OverlayValues v = overlay_values();
    v.repeat = c.repeat;
    overlay(doc, manifest, v, over, c.over);
    EXPECT_EQ(overlay_order(doc, c.base), c.order);
    for (std::size_t i = 0; i < c.base; ++i) {
      const bool drawn = c.order[i] >= 0;
      // A drawn overlay page is the second source, behind the page's own. The order counts from 0
      // and page_number from 1, so order 1 names source page 2.
      ASSERT_EQ(manifest[i].source_pages.size(), drawn ? 2u : 1u);
      if (drawn) {
        EXPECT_EQ(manifest[i].source_pages[1].page_number,
                  static_cast<std::uint32_t>(c.order[i] + 1));
      }
      // On a drawn page the first stream is a lone q, put before the page's content so that the
      // graphics state can be restored for the overlay. A page that gets no overlay keeps its text
      // stream first.
      EXPECT_EQ(testing::content_at(doc, i, 0),
                drawn ? "q" : "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(i + 1) + ") Tj ET");
    }
    testing::save(std::move(doc), "mapping");
  }
  // Two overlay pages for five take two whole copies, 4 pages, and a remainder of one, the range
  // 1-1; for four nothing is left over. Equal counts need no repeating and zero pages have nothing
  // to repeat, so both give an empty string.
  EXPECT_EQ(overlay_repeat_range(2, 5), "2*all, (1-1)");
  EXPECT_EQ(overlay_repeat_range(2, 4), "2*all");
  EXPECT_EQ(overlay_repeat_range(3, 3), "");
  EXPECT_EQ(overlay_repeat_range(0, 3), "");
}

// A 100 x 50 black overlay on a page shown 300 x 200, 10 from the side
// and 20 from the top or bottom.
TEST(Overlay, NinePositions) {
  struct Case {
    PaddingPosition position;
    double x, y;  // lower left, as shown
  };
  // For the 100 x 50 overlay, x is 10, (300 - 100) / 2 = 100 or 300 - 100 - 10 = 190, and y is 200
  // - 50 - 20 = 130, (200 - 50) / 2 = 75 or 20. A centred axis ignores its padding, and the top
  // padding also serves as the distance from the bottom.
  const Case cases[] = {
      {PaddingPosition::TopLeft, 10, 130},      {PaddingPosition::TopCenter, 100, 130},
      {PaddingPosition::TopRight, 190, 130},    {PaddingPosition::MiddleLeft, 10, 75},
      {PaddingPosition::MiddleCenter, 100, 75}, {PaddingPosition::MiddleRight, 190, 75},
      {PaddingPosition::BottomLeft, 10, 20},    {PaddingPosition::BottomCenter, 100, 20},
      {PaddingPosition::BottomRight, 190, 20},
  };
  // A 200 x 300 page turned by 90 or 270 degrees is shown as 300 x 200, so one table serves the
  // three pages. Positions worked out in unrotated coordinates would fail it.
  for (const std::string page : {"/MediaBox [0 0 300 200]", "/MediaBox [0 0 200 300] /Rotate 90",
                                 "/MediaBox [0 0 200 300] /Rotate 270"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(page + " " + std::to_string(static_cast<int>(c.position)));
      cos::Document doc = testing::numbered_doc({page});
      auto manifest = testing::manifest_of(1);
      cos::Document over = overlay_doc(1);
      OverlayValues v = overlay_values();
      v.padding_position = c.position;
      overlay(doc, manifest, v, over, 1);
      const auto r = corvel::testing::render_page(testing::save(std::move(doc), "positions"));
      // The probes use page units as pixel indexes, which holds only at one pixel to a unit.
      ASSERT_EQ(r.width, 300);
      auto black = [&](double x, double y) {
        const auto p = r.at(static_cast<int>(x), static_cast<int>(200 - y));
        return p[0] < 60 && p[1] < 60 && p[2] < 60;
      };
      // Two points just inside opposite corners prove the size as well as the place, and four
      // points 3 units beyond the sides prove that nothing spills over. The paddings of at least
      // 10 keep them on the raster.
      EXPECT_TRUE(black(c.x + 2, c.y + 2));
      EXPECT_TRUE(black(c.x + 97, c.y + 47));
      EXPECT_FALSE(black(c.x - 3, c.y + 25));
      EXPECT_FALSE(black(c.x + 103, c.y + 25));
      EXPECT_FALSE(black(c.x + 50, c.y - 3));
      EXPECT_FALSE(black(c.x + 50, c.y + 53));
    }
  }
}

TEST(Overlay, GraphicsStateOnlyForBlendingOrOpacity) {
  struct Case {
    BlendMode mode;
    double percent;
    std::string state;  // the /ExtGState entry, empty for none
  };
  // Opacity is held between 0 and 100: 150 counts as full and needs no state, -10 becomes 0, and
  // 40 is written as 0.4. A blend mode other than Normal needs a state even at full opacity.
  const Case cases[] = {
      {BlendMode::Normal, 100, ""},
      {BlendMode::Normal, 150, ""},
      {BlendMode::Normal, -10, "<< /BM /Normal /CA 0 /ca 0 >>"},
      {BlendMode::Normal, 40, "<< /BM /Normal /CA 0.4 /ca 0.4 >>"},
      {BlendMode::Multiply, 100, "<< /BM /Multiply /CA 1 /ca 1 >>"},
      {BlendMode::Exclusion, 100, "<< /BM /Exclusion /CA 1 /ca 1 >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    cos::Document doc = testing::numbered_doc({"/MediaBox [0 0 300 200]"});
    auto manifest = testing::manifest_of(1);
    cos::Document over = overlay_doc(1);
    OverlayValues v = overlay_values();
    v.blend_mode = c.mode;
    v.opacity_percent = c.percent;
    overlay(doc, manifest, v, over, 1);
    const cos::Dictionary resources = *testing::page_dict(doc, 0).get("Resources")->as_dictionary();
    const cos::Object* states = resources.get("ExtGState");
    // The last stream draws the overlay. Its Q undoes what the page's content did to the graphics
    // state, so the offset applies to the unaltered page: 130 = 200 - 50 - 20.
    const std::string suffix = testing::content_at(doc, 0, -1);
    const auto form =
        resources.get("XObject")->as_dictionary()->get("overlay-qqqqqqqqqq")->as_ref();
    const cos::Object form_object = *doc.get_object(*form);
    // A form that is blended or faded is a transparency group, so that it is composited as one
    // object and its overlapping parts do not show through each other.
    const cos::Object* group = form_object.as_stream()->dictionary.get("Group");
    if (c.state.empty()) {
      EXPECT_EQ(states, nullptr);
      EXPECT_EQ(suffix, "Q 1 0 0 1 10 130 cm /overlay-qqqqqqqqqq Do");
      EXPECT_EQ(group, nullptr);
    } else {
      ASSERT_NE(states, nullptr);
      EXPECT_EQ(testing::flat(*states->as_dictionary()->get("overlay-qqqqqqqqqq")),
                testing::syntax(c.state));
      EXPECT_EQ(suffix, "Q 1 0 0 1 10 130 cm /overlay-qqqqqqqqqq gs /overlay-qqqqqqqqqq Do");
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(testing::flat(*group), "<</S/Transparency>>");
    }
    testing::save(std::move(doc), "states");
  }
}

// Multiply: (0.5, 0.5, 1) under (1, 0.5, 0.5) shows as their product.
TEST(Overlay, MultiplyGivesTheProduct) {
  const std::string base = "0.5 0.5 1 rg 0 0 300 200 re f";
  cos::Document doc = testing::numbered_doc(
      {"/MediaBox [0 0 300 200] /Contents 4 0 R"}, "",
      {"<< /Length " + std::to_string(base.size()) + " >>\nstream\n" + base + "\nendstream"});
  auto manifest = testing::manifest_of(1);
  cos::Document over = overlay_doc(1, "1 0.5 0.5 rg");
  OverlayValues v = overlay_values();
  v.blend_mode = BlendMode::Multiply;
  v.padding_position = PaddingPosition::BottomLeft;
  overlay(doc, manifest, v, over, 1);
  const auto r = corvel::testing::render_page(testing::save(std::move(doc), "multiply"));
  // The overlay covers x 10 to 110 and y 20 to 70, so (60, 45) is its centre, with the row counted
  // from the top. (200, 100) lies on bare background.
  const auto inside = r.at(60, 200 - 45);
  const auto outside = r.at(200, 100);
  // Each channel is multiplied: 0.5 x 1 = 0.5, 0.5 x 0.5 = 0.25 and 1 x 0.5 = 0.5, which times 255
  // is about 128, 64 and 128.
  const std::array<int, 3> product{128, 64, 128};
  const std::array<int, 3> under{128, 128, 255};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(inside[k], product[k], 3);
    EXPECT_NEAR(outside[k], under[k], 3);
  }
}

TEST(Overlay, Refusals) {
  const std::string locked = "/Encrypt << /Filter /Standard >>";
  struct Case {
    std::string name;
    std::string base_trailer, over_trailer;
    // The base has two pages, so 1 leaves the second without an entry. The message counts from 0
    // and calls it page 1.
    std::size_t base_manifest;
    std::string message;
  };
  const Case cases[] = {
      {"encrypted base", locked, "", 2, "encrypted"},
      // The overlay is named: the runner names only the document overlaid.
      {"encrypted overlay", "", locked, 2, "over.pdf: encrypted"},
      {"short manifest", "", "", 1, "No manifest for page 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = testing::numbered_doc({testing::kLetter, testing::kLetter}, "", {},
                                              "generated.pdf", c.base_trailer);
    cos::Document over = testing::numbered_doc({testing::kLetter, testing::kLetter}, "", {},
                                               "over.pdf", c.over_trailer);
    auto manifest = testing::manifest_of(c.base_manifest);
    auto done = overlay_pages(doc, manifest, overlay_values(), over, testing::manifest_of(2),
                              fixed_name, [](std::uint64_t) {});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().render(), c.message);
  }
  // An overlay without pages leaves the document as it is, with repeat too.
  cos::Document doc = testing::letter_pages(2);
  cos::Document empty = testing::numbered_doc({});
  auto manifest = testing::manifest_of(2);
  // Repeating would cycle through a count of zero, so this case must be settled before an overlay
  // page is chosen.
  OverlayValues v = overlay_values();
  v.repeat = true;
  ASSERT_TRUE(
      overlay_pages(doc, manifest, v, empty, {}, fixed_name, [](std::uint64_t) {}).has_value());
  EXPECT_FALSE(doc.is_modified());
  EXPECT_EQ(manifest, testing::manifest_of(2));
}

}  // namespace
}  // namespace ops
