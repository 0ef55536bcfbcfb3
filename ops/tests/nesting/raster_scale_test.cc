// The scale a Nest step's pages are rasterised at: 800 pixels across the
// sheet's smaller side or the roll's width, and the media it cannot scale.
#include "nesting/raster_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ops {
namespace {

// Checks that set_raster_scale replaces pixels_per_point with 800 divided by the governing length,
// and that it reports an error without touching the settings when that length is unusable. Sheets
// are governed by their smaller side, rolls by their width. The helper presets a scale of 7, which
// no accepted case expects, so both a replaced and an untouched value show.
NestValues media(double width, double height, double roll_width, MediaFormat format) {
  NestValues v;
  v.paper_width = width;
  v.paper_height = height;
  v.roll_width = roll_width;
  v.media_format = format;
  v.pixels_per_point = 7;  // a value from the steps file, replaced
  return v;
}

TEST(RasterScale, EightHundredPixelsAcrossTheGoverningSide) {
  struct Case {
    const char* name;
    NestValues values;
    double expected;
  };
  // The roll case has a 100 x 100 sheet that would give 8; only its width of 400 gives 800 / 400 =
  // 2.
  const Case cases[] = {
      {"letter sheet: its width", media(612, 792, 0, MediaFormat::Sheets), 800.0 / 612},
      {"landscape sheet: its height", media(792, 612, 0, MediaFormat::Sheets), 800.0 / 612},
      {"roll: its width, not the sheet's", media(100, 100, 400, MediaFormat::Roll), 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NestValues v = c.values;
    ASSERT_TRUE(set_raster_scale(v).has_value());
    // Exact equality holds because the expected values come from the same division in doubles.
    EXPECT_EQ(v.pixels_per_point, c.expected);
  }
}

TEST(RasterScale, MediaWithoutAScaleIsRefusedAndLeftAlone) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    NestValues values;
    std::string error;
  };
  const std::string sheet_text =
      " points: the stickers cannot be rasterised without a positive, finite paper size";
  // The sheet cases leave the roll width at 0 and the roll cases carry a good 612 x 792 sheet, so
  // only the length that governs the media can cause the refusal. NaN needs its own case, since
  // every ordered comparison with it is false and a plain minimum can drop it.
  const Case cases[] = {
      {media(612, 0, 0, MediaFormat::Sheets),
       "The smaller of paperWidth and paperHeight is 0" + sheet_text},
      {media(-5, 792, 0, MediaFormat::Sheets),
       "The smaller of paperWidth and paperHeight is -5" + sheet_text},
      {media(nan, 792, 0, MediaFormat::Sheets),
       "The smaller of paperWidth and paperHeight is NaN" + sheet_text},
      {media(612, 792, inf, MediaFormat::Roll),
       "rollWidth is inf points: the stickers cannot be rasterised without a positive, finite "
       "roll width"},
      {media(612, 792, 0, MediaFormat::Roll),
       "rollWidth is 0 points: the stickers cannot be rasterised without a positive, finite "
       "roll width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    NestValues v = c.values;
    auto scaled = set_raster_scale(v);
    ASSERT_FALSE(scaled.has_value());
    EXPECT_EQ(scaled.error().render(), c.error);
    EXPECT_EQ(v.pixels_per_point, 7);
  }
}

}  // namespace
}  // namespace ops
