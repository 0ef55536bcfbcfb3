// Outlines of page rasters: profiles, quarter turns, trimming and the shapes
// of a Nest step, on rasters drawn as text.
#include "nesting/sticker_outline.h"

#include <gtest/gtest.h>

#include <random>

#include "nesting/outline_profiles.h"
#include "nesting/pixel_mask.h"
#include "nesting/sticker_shapes.h"
#include "support/png_chunk_builder.h"
#include "support/sticker_masks.h"
#include "support/sticker_png.h"

namespace ops {
namespace {

using corvel::Result;
using test::mask_of;
using test::rgba_of;

using Column = std::vector<std::int16_t>;

// Expected outline of one drawing. Tops and bottoms count rows upwards from the lowest inked row,
// one entry per column kept by the trim, so the L "#..", "#..", "###" has tops 3, 1, 1 and bottoms
// 0, 0, 0. The area counts inked pixels.
struct OutlineCase {
  const char* name;
  std::vector<std::string_view> rows;
  Column tops, bottoms;
  std::uint16_t offset_x, offset_y, height;
  std::uint32_t area;
};

TEST(StickerOutline, FromDrawnRasters) {
  const OutlineCase cases[] = {
      {"full rectangle", {"###", "###"}, {2, 2, 2}, {0, 0, 0}, 0, 0, 2, 6},
      {"one inked column", {"#..", "#..", "#.."}, {3}, {0}, 0, 0, 3, 3},
      {"L shape", {"#..", "#..", "###"}, {3, 1, 1}, {0, 0, 0}, 0, 0, 3, 5},
      // Trimmed to the inked columns and the lowest inked row.
      {"inset blot", {"....", ".##.", ".#..", "...."}, {2, 2}, {0, 1}, 1, 1, 2, 3},
      // A notch inside a column does not count; an empty column inside the
      // outline keeps a bottom not below its top.
      {"two parts", {"#.#", "..#", "#.#"}, {3, 0, 3}, {0, 3, 0}, 0, 0, 3, 5},
  };
  // In "inset blot" the left inked column has ink in both inked rows, which gives top 2 and bottom
  // 0; the right one has ink in the upper row alone, hence bottom 1. In "two parts" the first
  // column spans 3 rows but holds 2 pixels, so the area is 5 and can't be had from tops minus
  // bottoms.
  for (const OutlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StickerOutline o = StickerOutline::from_profiles(outline_profiles(mask_of(c.rows)));
    EXPECT_EQ(o.tops, c.tops);
    EXPECT_EQ(o.bottoms, c.bottoms);
    EXPECT_EQ(o.offset_x, c.offset_x);
    EXPECT_EQ(o.offset_y, c.offset_y);
    EXPECT_EQ(o.height, c.height);
    EXPECT_EQ(o.area, c.area);
  }
}

TEST(StickerOutline, LShapeProfilesAndCentroid) {
  const OutlineProfiles p = outline_profiles(mask_of({"#..", "#..", "###"}));
  // Index 0 of a row profile is the lowest row, and the upper ends are exclusive: the foot covers
  // columns 0 to 2, so its row_left is 0 and its row_right 3.
  EXPECT_EQ(p.column_top, (std::vector<std::uint16_t>{3, 1, 1}));
  EXPECT_EQ(p.column_bottom, (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(p.row_left, (std::vector<std::uint16_t>{0, 0, 0}));
  EXPECT_EQ(p.row_right, (std::vector<std::uint16_t>{3, 1, 1}));
  // Rows 0,0,0,1,2 and columns 0,1,2,0,0: means 0.6, plus half a pixel.
  EXPECT_FLOAT_EQ(p.centroid_row, 1.1F);
  EXPECT_FLOAT_EQ(p.centroid_column, 1.1F);

  // Turned counter-clockwise the foot stands on the right: the former row
  // extents are now the column extents.
  const OutlineProfiles t = p.quarter_turn();
  // The lowest row becomes the last column, so the old row_right 3, 1, 1 is read backwards as 1,
  // 1, 3.
  EXPECT_EQ(t.column_top, (std::vector<std::uint16_t>{1, 1, 3}));
  EXPECT_EQ(t.column_bottom, (std::vector<std::uint16_t>{0, 0, 0}));
  // Comparing with the profile of a drawing that is already turned ties quarter_turn() to what the
  // raster path gives, so the two can't drift apart in direction or row order.
  EXPECT_EQ(t, outline_profiles(mask_of({"..#", "..#", "###"})));
}

TEST(StickerOutline, FourQuarterTurnsGiveTheInputBack) {
  // The fixed seed makes a failing round come back on the next run. Sides from 1 to 9 are drawn
  // separately, so width and height often differ and a turn that fails to swap them shows up.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const int w = 1 + static_cast<int>(rng() % 9);
    const int h = 1 + static_cast<int>(rng() % 9);
    std::vector<std::string> rows(static_cast<std::size_t>(h));
    for (auto& r : rows) {
      // About one pixel in three is transparent, which leaves notches and gaps; a small raster may
      // even come out with no ink at all.
      for (int x = 0; x < w; ++x) r += (rng() % 3 == 0) ? '.' : '#';
    }
    // The views point into the strings of rows, which must stay alive and unchanged until mask_of
    // has read them.
    std::vector<std::string_view> views(rows.begin(), rows.end());
    const OutlineProfiles p = outline_profiles(mask_of(views));
    const OutlineProfiles back = p.quarter_turn().quarter_turn().quarter_turn().quarter_turn();
    EXPECT_EQ(back.column_top, p.column_top);
    EXPECT_EQ(back.column_bottom, p.column_bottom);
    EXPECT_EQ(back.row_left, p.row_left);
    EXPECT_EQ(back.row_right, p.row_right);
    EXPECT_EQ(back.pixel_count, p.pixel_count);
    // Extents and pixel counts are whole numbers and must come back exactly; the centroid is a
    // floating-point value that may pick up rounding in four turns, hence the tolerance.
    EXPECT_NEAR(back.centroid_row, p.centroid_row, 1e-4);
    EXPECT_NEAR(back.centroid_column, p.centroid_column, 1e-4);
  }
}

TEST(StickerOutline, BoundingBoxKeepsWidthAreaAndHeight) {
  const StickerOutline o =
      StickerOutline::from_profiles(outline_profiles(mask_of({"#..", "#..", "###"})));
  const StickerOutline box = o.bounding_box();
  EXPECT_EQ(box.tops, (Column{3, 3, 3}));
  EXPECT_EQ(box.bottoms, (Column{0, 0, 0}));
  // The box covers 3 x 3 = 9 pixels but keeps the 5 inked ones as its area: only the profile is
  // squared off, not the amount of ink.
  EXPECT_EQ(box.area, 5U);
  EXPECT_EQ(box.height, 3U);
}

TEST(PixelMask, ColourTypesAndAlpha) {
  const auto rows = std::vector<std::string_view>{"#.", ".#"};
  // RGBA: alpha 0 is transparent.
  auto rgba = pixel_mask_from_samples(2, 2, 6, rgba_of(rows));
  ASSERT_TRUE(rgba.has_value()) << rgba.error().render();
  // One entry per pixel, row by row from the top of the drawing, with 1 for transparent: "#."
  // gives 0, 1 and ".#" gives 1, 0.
  EXPECT_EQ(rgba->transparent, (std::vector<std::uint8_t>{0, 1, 1, 0}));
  // Grey and RGB have no alpha: every pixel is opaque and the outline is the
  // whole raster.
  for (std::uint8_t type : {std::uint8_t{0}, std::uint8_t{2}}) {
    // Twelve bytes are exactly 2 x 2 RGB pixels and more than grey needs. They are all zero, so a
    // decoder that took one of them for alpha would report transparent pixels here.
    auto m = pixel_mask_from_samples(2, 2, type, std::string(12, '\0'));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->transparent, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  }
  // Pixels beyond the decoded samples stay opaque.
  auto short_data = pixel_mask_from_samples(2, 2, 4, std::string("\0\0\0\0", 4));
  ASSERT_TRUE(short_data.has_value());
  // Grey with alpha takes two bytes a pixel, so four bytes reach only the first two pixels. The
  // length is passed to std::string because the literal would otherwise end at its first zero
  // byte.
  EXPECT_EQ(short_data->transparent, (std::vector<std::uint8_t>{1, 1, 0, 0}));

  auto palette = pixel_mask_from_samples(2, 2, 3, "");
  ASSERT_FALSE(palette.has_value());
  // The chain runs from the outer message to its cause: the advice for the user first, then the
  // colour type that led to it.
  EXPECT_EQ(palette.error().chain(),
            (std::vector<std::string>{std::string(kPaletteAdvice), "Unsupported color_type=3"}));
}

TEST(PixelMask, RasterLimits) {
  struct Case {
    std::uint64_t w, h;
    bool ok;
  };
  // Two limits apply, one per side and one on the pixel count. 8192 x 8192 = 67108864 is just
  // allowed, and one more column adds 8192 pixels and is refused though both sides are short. A
  // side of 32767 is also the largest value the 16-bit columns of an outline can hold.
  for (const Case& c : {Case{32767, 1, true}, Case{32768, 1, false}, Case{1, 40000, false},
                        Case{8192, 8192, true}, Case{8193, 8192, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(check_raster_size(c.w, c.h).has_value(), c.ok);
  }
  EXPECT_EQ(check_raster_size(32768, 1).error().render(),
            "A sticker raster of 32768 x 1 pixels is larger than 32767 pixels on a side");
}

TEST(StickerShapes, TransparentRasterGivesOneEmptyOutline) {
  const StickerShapes shapes = test::shapes_of({{"...", "..."}});
  ASSERT_EQ(shapes.outlines.size(), 1U);
  EXPECT_EQ(shapes.outlines[0].width(), 0U);
  EXPECT_EQ(shapes.outlines[0].area, 0U);
  ASSERT_EQ(shapes.variants.size(), 4U);
  // A page without ink still gets its four variants, all on the one empty outline, so code that
  // looks up an outline by id needs no special case. Such a page is recognised by is_placeable().
  for (const ShapeVariant& v : shapes.variants) EXPECT_EQ(v.outline_id, 0U);
  EXPECT_FALSE(shapes.is_placeable(0));
  // With no placeable page from 0 on, the answer is one past the last page, here 1.
  EXPECT_EQ(shapes.next_placeable_page(0), 1U);
}

TEST(StickerShapes, IdenticalPagesShareOutlinesAndVariantsAreOrdered) {
  const std::vector<std::string_view> l_shape{"#..", "#..", "###"};
  StickerShapes shapes;
  // Page 1 goes in before page 0 on purpose: the variants must come out by page, whatever the
  // order of adding, while outline ids are given in the order the shapes are first seen.
  shapes.add_profiles(1, 0, outline_profiles(mask_of(l_shape)));
  shapes.add_profiles(0, 0, outline_profiles(mask_of(l_shape)));
  shapes.finish();
  EXPECT_EQ(shapes.page_count, 2U);
  ASSERT_EQ(shapes.outlines.size(), 4U);  // the L has four distinct turns
  ASSERT_EQ(shapes.variants.size(), 8U);
  for (std::size_t i = 0; i < 4; ++i) {
    // Each page has four variants in a row, so entries i and i + 4 are the same turn of the two
    // pages.
    const ShapeVariant& a = shapes.variants[i];
    const ShapeVariant& b = shapes.variants[i + 4];
    EXPECT_EQ(a.page, 0U);
    EXPECT_EQ(b.page, 1U);
    EXPECT_EQ(a.outline_id, b.outline_id);
    EXPECT_EQ(a.turn, b.turn);
    EXPECT_EQ(a.outline_id, i);  // added first as page 1: ids follow the turns
  }

  // A square: turns 0 and 180 and turns 90 and 270 share outlines; equal
  // ids keep the order of adding (raster angle, then turn).
  StickerShapes square;
  square.add_profiles(0, 0, outline_profiles(mask_of({"##", "##"})));
  square.add_profiles(0, 45, outline_profiles(mask_of({"##", "##"})));
  square.finish();
  // A square looks the same in every turn, so all eight variants share id 0 and the order below
  // rests on the tie rule alone.
  ASSERT_EQ(square.outlines.size(), 1U);
  std::vector<std::pair<std::int16_t, std::int16_t>> order;
  for (const ShapeVariant& v : square.variants) order.emplace_back(v.angle, v.turn);
  EXPECT_EQ(order,
            (std::vector<std::pair<std::int16_t, std::int16_t>>{
                {0, 0}, {0, 90}, {0, 180}, {0, 270}, {45, 0}, {45, 90}, {45, 180}, {45, 270}}));
}

TEST(StickerShapes, LaterRastersCarryTheFirstRastersArea) {
  StickerShapes shapes;
  shapes.add_profiles(0, 0, outline_profiles(mask_of({"##", "##"})));
  shapes.add_profiles(0, 45, outline_profiles(mask_of({".#.", "###", ".#."})));
  shapes.finish();
  // The plus has 5 inked pixels and the square 4, yet both outlines report 4. The amount of ink
  // belongs to the page, and a raster of it at another angle must not change it.
  for (const StickerOutline& o : shapes.outlines) EXPECT_EQ(o.area, 4U);
}

}  // namespace
}  // namespace ops

namespace ops {
namespace {

using test::encode_png;
using test::sticker_png;

// The outline of the first variant (turn 0) of a PNG added as page 0.
Result<StickerOutline> first_outline(std::string_view png) {
  StickerShapes shapes;
  // A refused file returns before finish(), with the error handed on as it is.
  if (auto added = add_sticker_png(shapes, 0, 0, png); !added) return std::move(added).error();
  shapes.finish();
  // The outline is copied out, since shapes ends with this function. Ids follow the turns as they
  // are added, so the first variant of a lone page is turn 0.
  return shapes.outlines[shapes.variants[0].outline_id];
}

TEST(StickerPng, OutlinesOfGeneratedFiles) {
  struct Case {
    const char* name;
    std::string png;
    std::vector<std::int16_t> tops;
    std::uint32_t area;
  };
  // Alpha decides the ink where there is one: in the interlaced case the top two pixels have alpha
  // 0 and the bottom two 0xff, which leaves a single row, tops 1, 1 and area 2. The sample bytes
  // hold zeros, so their lengths are given explicitly.
  const Case cases[] = {
      {"RGB without alpha is a full rectangle",
       encode_png(3, 2, PNG_COLOR_TYPE_RGB, std::string(18, 'x')),
       {2, 2, 2},
       6},
      {"grey without alpha",
       encode_png(2, 2, PNG_COLOR_TYPE_GRAY, std::string(4, '\0')),
       {2, 2},
       4},
      {"fully transparent", sticker_png({"...", "..."}), {}, 0},
      {"one inked column", sticker_png({"#..", "#..", "#.."}), {3}, 3},
      {"L shape", sticker_png({"#..", "#..", "###"}), {3, 1, 1}, 5},
      {"grey and alpha",
       encode_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, std::string("\x10\xff\x10\x00", 4)),
       {1},
       1},
      {"interlaced",
       encode_png(2, 2, PNG_COLOR_TYPE_RGB_ALPHA,
                  std::string("\0\0\0\0\0\0\0\0\0\0\0\xff\0\0\0\xff", 16), true),
       {1, 1},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outline = first_outline(c.png);
    ASSERT_TRUE(outline.has_value()) << outline.error().render();
    EXPECT_EQ(outline->tops, c.tops);
    EXPECT_EQ(outline->area, c.area);
  }
}

TEST(StickerPng, RefusedFiles) {
  using corvel::testing::ihdr_data;
  using corvel::testing::kPngSignature;
  using corvel::testing::png_chunk;
  // Headers alone: a raster over the limits is refused from its header,
  // before the (missing) image data is looked at.
  const auto header_only = [](std::uint32_t w, std::uint32_t h) {
    return std::string(kPngSignature) + png_chunk("IHDR", ihdr_data(w, h, 8, 6)) +
           png_chunk("IEND", "");
  };
  struct Case {
    const char* name;
    std::string png;
    std::string message;
  };
  // 30000 x 30000 passes the limit on each side and so reaches the one on the pixel count,
  // 900000000 against 67108864.
  const Case cases[] = {
      {"palette", encode_png(2, 1, PNG_COLOR_TYPE_PALETTE, std::string(2, '\0')),
       std::string(kPaletteAdvice) + ": Unsupported color_type=3"},
      {"too wide", header_only(32768, 1),
       "A sticker raster of 32768 x 1 pixels is larger than 32767 pixels on a side"},
      {"too many pixels", header_only(30000, 30000),
       "A sticker raster of 30000 x 30000 pixels is more than 67108864 pixels"},
      {"not a PNG", "GIF89a", "the file signature didn't match the expected signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StickerShapes shapes;
    auto added = add_sticker_png(shapes, 0, 0, c.png);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().render(), c.message);
    // A refusal adds neither variants nor a page, so the collection stays as it was before the
    // call.
    EXPECT_TRUE(shapes.variants.empty());
    EXPECT_EQ(shapes.page_count, 0U);
  }
}

TEST(StickerPng, IdenticalFilesShareOutlines) {
  const std::string l_shape = sticker_png({"#..", "#..", "###"});
  StickerShapes shapes;
  ASSERT_TRUE(add_sticker_png(shapes, 0, 0, l_shape).has_value());
  ASSERT_TRUE(add_sticker_png(shapes, 1, 0, l_shape).has_value());
  shapes.finish();
  EXPECT_EQ(shapes.outlines.size(), 4U);
  EXPECT_EQ(shapes.variants.size(), 8U);
  // Variant 1 is the second turn of page 0 and variant 5 the same turn of page 1; files read
  // separately still meet in one outline.
  EXPECT_EQ(shapes.variants[1].outline_id, shapes.variants[5].outline_id);
}

}  // namespace
}  // namespace ops
