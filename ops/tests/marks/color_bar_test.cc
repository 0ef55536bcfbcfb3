// Colour bars: the colour spaces a page ends up with, the bar's content,
// where the patches show on turned and moved pages, and the refusals.

#include "marks/color_bar.h"

#include <gtest/gtest.h>

#include "imposition/registration_color.h"
#include "support/image_oracles.h"
#include "support/marks_docs.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

namespace cos = corvel::cos;

ColorBarValues bar(double width) {
  ColorBarValues v;
  v.location = ColorBarLocation::Bottom;
  v.width = width;
  v.long_margin = 5;
  v.short_margin = 5;
  return v;
}

// Objects 4 (a tint function) and 5 (a form with a /CS0 of its own, and a
// nested form 6 with a space of its own and the page's /CS3 again under
// another name, which is not added twice).
const std::vector<std::string> kSpaces = {
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /CS0 "
    "[/Separation /Other /DeviceGray 4 0 R] >> /XObject << /Inner 6 0 R >> >> /Length 0 >>\n"
    "stream\n\nendstream",
    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace << /Mine "
    "[/Separation /Spot2 /DeviceGray 4 0 R] /Same [/Separation /Spot /DeviceGray 4 0 R] >> >> "
    "/Length 0 >>\nstream\n\nendstream",
};
const std::string kSpacedPage =
    "/MediaBox [0 0 612 792] /Resources << /ColorSpace << /CS0 [/Separation /All /DeviceGray 4 0 "
    "R] /CS1 [/Separation /None /DeviceGray 4 0 R] /CS2 [/DeviceN [/A /B /C] /DeviceCMYK 4 0 R] "
    "/CS3 [/Separation /Spot /DeviceGray 4 0 R] >> /XObject << /X1 5 0 R >> >>";

std::vector<std::string> color_space_keys(const std::filesystem::path& path, std::size_t page) {
  corvel::testing::QpdfJson json(path);
  EXPECT_TRUE(json.ok());
  const auto ref = json.pages()[page];
  const auto spaces = json.at(json.at(json.object(ref), "/Resources"), "/ColorSpace");
  std::vector<std::string> keys;
  for (const auto& [key, value] : spaces.items()) keys.push_back(key);
  return keys;
}

TEST(ColorBar, ColourSpacesOfThePage) {
  cos::Document doc = testing::numbered_doc({kSpacedPage}, "", kSpaces);
  auto pages = corvel::pdf::get_pages(doc, {0});
  ASSERT_TRUE(pages.has_value());
  auto spaces = page_color_spaces(doc, (*pages)[0].ancestors);
  ASSERT_TRUE(spaces.has_value()) << spaces.error().render();
  // The form's different /CS0 comes in as /CS02; the nested form's /Same
  // equals /CS3 and is found there.
  std::vector<std::string> keys;
  for (const auto& [key, value] : spaces->merged) keys.push_back(key.fmt_display());
  EXPECT_EQ(keys, (std::vector<std::string>{"/CS0", "/CS02", "/CS1", "/CS2", "/CS3", "/Mine"}));
  EXPECT_EQ(spaces->registration->fmt_display(), "/CS0");
  std::vector<std::string> spots;
  for (const SpotColorant& s : spaces->spots) {
    spots.push_back(s.name.fmt_display() + " " + std::to_string(s.colorants));
  }
  // "None" takes no group; the DeviceN space takes three.
  EXPECT_EQ(spots, (std::vector<std::string>{"/CS02 1", "/CS2 3", "/CS3 1", "/Mine 1"}));
}

TEST(ColorBar, RegistrationColourOnlyWhenThePageHasNone) {
  struct Case {
    std::string page;
    std::vector<std::string> objects;
    std::vector<std::string> keys;
    std::string cross;  // how the crosses select their colour
  };
  const Case cases[] = {
      {kSpacedPage, kSpaces, {"/CS0", "/CS02", "/CS1", "/CS2", "/CS3", "/Mine"}, "/CS0 CS 1 SCN\n"},
      {testing::kLetter, {}, {"/csAll"}, "/csAll CS 1 SCN\n"},
      {"/MediaBox [0 0 612 792] /Resources << /ColorSpace << /csAll /DeviceRGB >> >>",
       {},
       {"/csAll", "/csAll2"},
       "/csAll2 CS 1 SCN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    cos::Document doc = testing::numbered_doc({c.page, c.page}, "", c.objects);
    ColorBarValues v = bar(10);
    v.cross_hairs = true;
    auto done = add_color_bars_to(doc, v);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    const std::string suffix = testing::content_at(doc, 1, -1);
    EXPECT_NE(suffix.find(c.cross), std::string::npos) << suffix;
    const auto path = testing::save(std::move(doc), "colour_spaces");
    for (std::size_t page = 0; page < 2; ++page) EXPECT_EQ(color_space_keys(path, page), c.keys);
  }
  // Without crosses a page without colour spaces still gets an empty /ColorSpace.
  cos::Document plain = testing::letter_pages(1);
  ColorBarValues v = bar(10);
  v.cmyk = true;
  v.full_tone_rectangles = true;
  ASSERT_TRUE(add_color_bars_to(plain, v).has_value());
  EXPECT_EQ(testing::flat(
                *testing::page_dict(plain, 0).get("Resources")->as_dictionary()->get("ColorSpace")),
            "<<>>");
}

// The references of a page's /Contents array.
std::vector<cos::Id> content_refs(const cos::Document& doc, std::size_t page) {
  std::vector<cos::Id> ids;
  const cos::Dictionary dict = testing::page_dict(doc, page);
  const cos::Object* contents = dict.get("Contents");
  if (contents == nullptr || contents->as_array() == nullptr) return ids;
  for (const cos::Object& item : *contents->as_array()) {
    if (auto id = item.as_ref()) ids.push_back(*id);
  }
  return ids;
}

// Pages of one size draw one bar: every page refers to the same two
// streams; a page of another size gets a bar of its own.
TEST(ColorBar, PagesOfOneSizeShareOneBar) {
  cos::Document doc = testing::numbered_doc(
      {testing::kLetter, testing::kLetter, "/MediaBox [0 0 300 400]", testing::kLetter});
  ColorBarValues v = bar(10);
  v.cmyk = true;
  v.full_tone_rectangles = true;
  v.hexagons = true;
  ASSERT_TRUE(add_color_bars_to(doc, v).has_value());
  std::vector<std::vector<cos::Id>> refs;
  for (std::size_t page = 0; page < 4; ++page) {
    refs.push_back(content_refs(doc, page));
    ASSERT_EQ(refs.back().size(), 3u) << page;  // before, the page's own, the bar
  }
  for (std::size_t page = 1; page < 4; ++page) EXPECT_EQ(refs[page].front(), refs[0].front()) << page;
  EXPECT_EQ(refs[1].back(), refs[0].back());
  EXPECT_EQ(refs[3].back(), refs[0].back());
  EXPECT_NE(refs[2].back(), refs[0].back());
  EXPECT_NE(testing::content_at(doc, 2, -1), testing::content_at(doc, 0, -1));
  testing::save(std::move(doc), "shared_bar");
}

TEST(ColorBar, SingleCross) {
  cos::Document doc = testing::letter_pages(1);
  ColorBarValues v = bar(10);
  v.cross_hairs = true;
  v.cmyk = true;
  auto done = add_color_bars_to(doc, v);
  ASSERT_TRUE(done.has_value()) << done.error().render();
  std::string target;
  ASSERT_TRUE(draw_registration_target(target, 5, 5, 5).has_value());
  EXPECT_EQ(testing::content_at(doc, 0, -1),
            "Q\nq\n1 -0 0 1 -0 0 cm\n5 5 602 782 re W n\n1 0 0 1 5 5 cm\n1 g\n0 0 10 10 re\nf\n"
            "/csAll CS 1 SCN\n0 w\n0 j\n2 M\n" +
                target + "Q\n");
  EXPECT_EQ(testing::content_at(doc, 0, 0), "q\n");
  testing::save(std::move(doc), "single_cross");
}

TEST(ColorBar, EveryPatchKind) {
  ColorBarValues v = bar(10);
  v.cmyk = true;
  v.full_tone_rectangles = v.half_tone_rectangles = v.full_half_tone_triangles = true;
  v.hexagons = v.star_bursts = true;
  std::string out;
  auto used = draw_color_bar_patches(out, nullptr, {"0.5 0 0 0 k", "1 0 0 0 k", "1 0 0 0 K"}, 0,
                                     1000, 10, true, v);
  ASSERT_TRUE(used.has_value());
  EXPECT_EQ(*used, 50);
  std::string hexagons;
  ASSERT_TRUE(draw_hexagons(hexagons, 30, 10, true).has_value());
  EXPECT_EQ(hexagons.rfind("36.2 5 m\n35.688293 6.0392303 l\n34.311707 6.0392303 l\n33.8 5 l\n", 0),
            0u)
      << hexagons;
  std::string star;
  ASSERT_TRUE(draw_star_burst(star, 40, 10).has_value());
  EXPECT_EQ(star.rfind("q 40 0 10 10 re W n\n45 5 m\n45 15 l\n45.87156 14.9619465 l\nh\n", 0), 0u)
      << star;
  EXPECT_EQ(out,
            "1 g\n30 0 20 10 re\nf\n0.5 0 0 0 k\n0 0 10 10 re\nf\n10 0 10 10 re\nf\n1 0 0 0 k\n"
            "10 0 m\n20 0 l\n20 10 l\nh\nf\n20 0 10 10 re\nf\n0.4 w\n0 j\n2 M\n1 0 0 0 K\n" +
                hexagons + star);
  // Rings stay inside the patch: each ring's first vertex lies 1.2 further out.
  EXPECT_EQ(std::count(hexagons.begin(), hexagons.end(), 's'), 3);
}

TEST(ColorBar, SecondColorantOfThree) {
  ColorBarValues v = bar(10);
  v.spot = true;
  v.half_tone_rectangles = v.full_tone_rectangles = true;
  std::string out;
  ASSERT_TRUE(
      draw_color_bar(out, 1000, 10, std::nullopt, {{cos::Name("CS2"), 3}}, true, v).has_value());
  EXPECT_EQ(out,
            "/CS2 cs\n/CS2 CS\n0.5 0 0 scn\n0 0 10 10 re\nf\n1 0 0 scn\n10 0 10 10 re\nf\n"
            "/CS2 cs\n/CS2 CS\n0 0.5 0 scn\n20 0 10 10 re\nf\n0 1 0 scn\n30 0 10 10 re\nf\n"
            "/CS2 cs\n/CS2 CS\n0 0 0.5 scn\n40 0 10 10 re\nf\n0 0 1 scn\n50 0 10 10 re\nf\n");
}

// Cyan, magenta, yellow and black full-tone patches of 20 along the bottom
// of the page as shown, 10 from its edges.
TEST(ColorBar, PatchesWhereThePageShowsThem) {
  for (const std::string page : {"/MediaBox [0 0 200 300] /Rotate 90",
                                 "/MediaBox [100 100 400 300]", "/MediaBox [0 0 300 200]"}) {
    SCOPED_TRACE(page);
    cos::Document doc = testing::numbered_doc({page});
    ColorBarValues v = bar(20);
    v.long_margin = v.short_margin = 10;
    v.cmyk = true;
    v.full_tone_rectangles = true;
    auto done = add_color_bars_to(doc, v);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    const auto r = corvel::testing::render_page(testing::save(std::move(doc), "patches"));
    ASSERT_EQ(r.width, 300);
    ASSERT_EQ(r.height, 200);
    // The renderer turns process colours into RGB as print looks: cyan
    // shows as (0, 173, 239), magenta as (236, 0, 140).
    auto colour = [&](int x, int y) -> std::string {
      const auto p = r.at(x, 200 - y);
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) return "black";
      if (p[0] > 230 && p[1] > 230 && p[2] > 230) return "white";
      if (p[0] < 60 && p[1] > 120 && p[2] > 180) return "cyan";
      if (p[0] > 180 && p[1] < 60 && p[2] > 100) return "magenta";
      if (p[0] > 200 && p[1] > 200 && p[2] < 60) return "yellow";
      return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    };
    EXPECT_EQ(colour(20, 20), "cyan");
    EXPECT_EQ(colour(40, 20), "magenta");
    EXPECT_EQ(colour(60, 20), "yellow");
    EXPECT_EQ(colour(80, 20), "black");
    EXPECT_EQ(colour(100, 20), "white");  // the bar ends
    EXPECT_EQ(colour(20, 40), "white");   // 20 high, 10 from the bottom
    EXPECT_EQ(colour(5, 20), "white");    // 10 from the left
  }
}

TEST(ColorBar, Refusals) {
  struct Case {
    double width;
    bool hexagons;
    std::string message;
  };
  const Case cases[] = {
      {0, false, "ColorBar width must be a positive number, found 0"},
      {-10, false, "ColorBar width must be a positive number, found -10"},
      {1e39, false, "ColorBar width must be a positive number, found 1e+39"},
      {std::nan(""), false, "ColorBar width must be a positive number, found nan"},
      {0.001, false,
       "ColorBar width 0.001 gives more than 100000 patches along a bar of 602 points"},
      {1e5, true, "ColorBar width 100000 needs more than 10000 hexagon rings per patch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    cos::Document doc = testing::letter_pages(1);
    ColorBarValues v = bar(c.width);
    v.cmyk = true;
    v.hexagons = c.hexagons;
    v.repeat = true;
    auto done = add_color_bars_to(doc, v);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().render(), c.message);
  }
  cos::Document locked = testing::numbered_doc({testing::kLetter}, "", {}, "generated.pdf",
                                               "/Encrypt << /Filter /Standard >>");
  auto refused = add_color_bars_to(locked, bar(10));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");
}

}  // namespace
}  // namespace ops
