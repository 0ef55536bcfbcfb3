// Colour bars: the colour spaces a page ends up with, the bar's content,
// where the patches show on turned and moved pages, and the refusals.

#include "marks/color_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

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

// The form named `name` in the /XObject of a /Resources value.
std::optional<cos::Id> form_in(const cos::Object* resources, const std::string& name) {
  const cos::Dictionary* dict = resources != nullptr ? resources->as_dictionary() : nullptr;
  const cos::Object* forms = dict != nullptr ? dict->get("XObject") : nullptr;
  const cos::Dictionary* named = forms != nullptr ? forms->as_dictionary() : nullptr;
  const cos::Object* ref = named != nullptr ? named->get(name) : nullptr;
  if (ref == nullptr) return std::nullopt;
  return ref->as_ref();
}

// The form's stream dictionary.
cos::Dictionary form_dict(const cos::Document& doc, cos::Id id) {
  auto object = doc.get_object(id);
  if (!object || object->as_stream() == nullptr) return {};
  return object->as_stream()->dictionary;
}

// The bar form the page draws, and a form its resources name.
cos::Id bar_of(const cos::Document& doc, std::size_t page) {
  const cos::Dictionary dict = testing::page_dict(doc, page);
  return form_in(dict.get("Resources"), "ColorBar").value_or(cos::Id{});
}
std::optional<cos::Id> form_in_named(const BarShapes& shapes, const std::string& name) {
  const cos::Object* ref = shapes.named().get(name);
  if (ref == nullptr) return std::nullopt;
  return ref->as_ref();
}
cos::Id shape_of(const cos::Document& doc, cos::Id bar, const std::string& name) {
  const cos::Dictionary dict = form_dict(doc, bar);
  return form_in(dict.get("Resources"), name).value_or(cos::Id{});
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
    // The bar's form carries the registration colour under the page's name.
    const cos::Id form = bar_of(doc, 1);
    const std::string drawn = corvel::testing::decoded(doc, form);
    EXPECT_NE(drawn.find(c.cross), std::string::npos) << drawn;
    const cos::Dictionary bar_dict = form_dict(doc, form);
    const cos::Dictionary spaces =
        *bar_dict.get("Resources")->as_dictionary()->get("ColorSpace")->as_dictionary();
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces.begin()->first.fmt_display() + " CS 1 SCN\n", c.cross);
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
// streams and, as an outside reader sees it, to the same bar form; a page
// of another size gets a bar of its own, drawn with the same star form.
TEST(ColorBar, PagesOfOneSizeShareOneBar) {
  cos::Document doc = testing::numbered_doc(
      {testing::kLetter, testing::kLetter, "/MediaBox [0 0 300 400]", testing::kLetter});
  ColorBarValues v = bar(10);
  v.cmyk = true;
  v.full_tone_rectangles = true;
  v.hexagons = true;
  v.star_bursts = true;
  ASSERT_TRUE(add_color_bars_to(doc, v).has_value());
  std::vector<std::vector<cos::Id>> refs;
  for (std::size_t page = 0; page < 4; ++page) {
    refs.push_back(content_refs(doc, page));
    ASSERT_EQ(refs.back().size(), 3u) << page;  // before, the page's own, the bar
  }
  for (std::size_t page = 1; page < 4; ++page) EXPECT_EQ(refs[page].front(), refs[0].front()) << page;
  EXPECT_EQ(refs[1].back(), refs[0].back());
  EXPECT_EQ(refs[3].back(), refs[0].back());
  EXPECT_NE(testing::content_at(doc, 2, -1), testing::content_at(doc, 0, -1));
  const auto path = testing::save(std::move(doc), "shared_bar");

  corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  auto named = [&json](const std::string& ref, const std::string& name) -> std::string {
    const auto forms = json.at(json.at(json.object(ref), "/Resources"), "/XObject");
    return forms.is_object() && forms.contains(name) ? forms[name].get<std::string>() : "none";
  };
  std::vector<std::string> bars;
  for (const std::string& page : json.pages()) bars.push_back(named(page, "/ColorBar"));
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_NE(bars[0], "none");
  EXPECT_EQ(bars[1], bars[0]);
  EXPECT_EQ(bars[3], bars[0]);
  EXPECT_NE(bars[2], bars[0]);
  const std::string star = named(bars[0], "/Star");
  EXPECT_NE(star, "none");
  EXPECT_EQ(named(bars[2], "/Star"), star);
}

TEST(ColorBar, SingleCross) {
  cos::Document doc = testing::letter_pages(1);
  ColorBarValues v = bar(10);
  v.cross_hairs = true;
  v.cmyk = true;
  auto done = add_color_bars_to(doc, v);
  ASSERT_TRUE(done.has_value()) << done.error().render();
  // An upright page needs no way back: no matrix before the clip.
  EXPECT_EQ(testing::content_at(doc, 0, -1),
            "Q\nq\n5 5 602 782 re W n\n1 0 0 1 5 5 cm\n/ColorBar Do\nQ\n");
  EXPECT_EQ(testing::content_at(doc, 0, 0), "q\n");
  const cos::Id form = bar_of(doc, 0);
  EXPECT_EQ(corvel::testing::decoded(doc, form),
            "1 g\n0 0 10 10 re\nf\n/csAll CS 1 SCN\n0 w\n0 j\n2 M\n"
            "q 1 0 0 1 5 5 cm /Target Do Q\n");
  EXPECT_EQ(testing::flat(*form_dict(doc, form).get("BBox")), "[-10 -10 612 20]");
  std::string target;
  ASSERT_TRUE(draw_registration_target(target, 0, 0, 5).has_value());
  const cos::Id drawn = shape_of(doc, form, "Target");
  EXPECT_EQ(corvel::testing::decoded(doc, drawn), target);
  EXPECT_EQ(testing::flat(*form_dict(doc, drawn).get("BBox")), "[-11 -11 11 11]");
  testing::save(std::move(doc), "single_cross");
}

TEST(ColorBar, EveryPatchKind) {
  cos::Document doc = testing::letter_pages(1);
  SharedContent shared;
  BarShapes shapes(doc, shared);
  ColorBarValues v = bar(10);
  v.cmyk = true;
  v.full_tone_rectangles = v.half_tone_rectangles = v.full_half_tone_triangles = true;
  v.hexagons = v.star_bursts = true;
  std::string out;
  auto used = draw_color_bar_patches(out, shapes, nullptr,
                                     {"0.5 0 0 0 k", "1 0 0 0 k", "1 0 0 0 K"}, 0, 1000, 10, true, v);
  ASSERT_TRUE(used.has_value());
  EXPECT_EQ(*used, 50);
  // The rings and the star burst are placed at their patch's centre.
  EXPECT_EQ(out,
            "1 g\n30 0 20 10 re\nf\n0.5 0 0 0 k\n0 0 10 10 re\nf\n10 0 10 10 re\nf\n1 0 0 0 k\n"
            "10 0 m\n20 0 l\n20 10 l\nh\nf\n20 0 10 10 re\nf\n0.4 w\n0 j\n2 M\n1 0 0 0 K\n"
            "q 1 0 0 1 35 5 cm /Hex3 Do Q\n"
            "q 1 0 0 1 45 5 cm /Star Do 0 1 -1 0 0 0 cm /Star Do 0 1 -1 0 0 0 cm /Star Do "
            "0 1 -1 0 0 0 cm /Star Do Q\n");
  // Rings stay inside the patch: each ring's first vertex lies 1.2 further
  // out, and the fourth (at 4.8, plus 0.2) would pass the patch's side.
  EXPECT_EQ(hexagon_rings(30, 10, true), 3u);
  const std::string hexagons = corvel::testing::decoded(doc, *form_in_named(shapes, "Hex3"));
  EXPECT_EQ(hexagons.rfind("1.2 0 m\n0.6882918 1.0392305 l\n-0.6882918 1.0392305 l\n-1.2 0 l\n", 0),
            0u)
      << hexagons;
  EXPECT_EQ(std::count(hexagons.begin(), hexagons.end(), 's'), 3);
  // The star: one quadrant of nine wedges, turned a quarter at a time,
  // cut to the patch square.
  const cos::Id star = *form_in_named(shapes, "Star");
  EXPECT_EQ(testing::flat(*form_dict(doc, star).get("BBox")), "[-5 -5 5 5]");
  const std::string quadrant = corvel::testing::decoded(doc, star);
  EXPECT_EQ(quadrant.rfind("0 0 m\n0 10 l\n0.8715575 9.9619465 l\nh\n", 0), 0u) << quadrant;
  EXPECT_EQ(std::count(quadrant.begin(), quadrant.end(), 'h'), 9);
}

// The star burst as an outside renderer shows it: 36 filled sectors of 5
// degrees between 5 + 10m and 10 + 10m degrees, gaps between them, in all
// four quarters of the patch.
TEST(ColorBar, StarBurstSectorsInPixels) {
  cos::Document doc = testing::letter_pages(1);
  ColorBarValues v = bar(200);
  v.cmyk = true;
  v.star_bursts = true;
  ASSERT_TRUE(add_color_bars_to(doc, v).has_value());
  const auto r = corvel::testing::render_page(testing::save(std::move(doc), "star_burst"));
  ASSERT_EQ(r.width, 612);
  // The cyan group's star: its patch starts 5 from the left and bottom.
  const double cx = 105;
  const double cy = 105;
  auto cyan = [&](double degrees) {
    const double a = degrees * std::acos(-1.0) / 180;
    const auto p = r.at(static_cast<int>(cx + 70 * std::cos(a)),
                        792 - static_cast<int>(cy + 70 * std::sin(a)));
    return p[0] < 60 && p[1] > 120 && p[2] > 180;
  };
  for (int m = 0; m < 36; ++m) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(cyan(7.5 + 10 * m));
    EXPECT_FALSE(cyan(2.5 + 10 * m));
  }
}

TEST(ColorBar, SecondColorantOfThree) {
  cos::Document doc = testing::letter_pages(1);
  SharedContent shared;
  BarShapes shapes(doc, shared);
  ColorBarValues v = bar(10);
  v.spot = true;
  v.half_tone_rectangles = v.full_tone_rectangles = true;
  std::string out;
  ASSERT_TRUE(draw_color_bar(out, shapes, 1000, 10, std::nullopt, {{cos::Name("CS2"), 3}}, true, v)
                  .has_value());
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
