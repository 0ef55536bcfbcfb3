#pragma once
// The extent of the inked (opaque) pixels of a raster, per column and per
// row, with their count and centroid. Coordinates have y upwards: row 0 is
// the last row of the PNG image.

#include <cstdint>
#include <vector>

#include "nesting/pixel_mask.h"

namespace ops {

struct OutlineProfiles {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // Per column: 1 + the highest inked row (0 when none); the lowest inked
  // row (height when none).
  std::vector<std::uint16_t> column_top;
  std::vector<std::uint16_t> column_bottom;
  // Per row: the lowest inked column (width when none); 1 + the highest
  // inked column (0 when none).
  std::vector<std::uint16_t> row_left;
  std::vector<std::uint16_t> row_right;
  std::uint32_t pixel_count = 0;
  // Mean row + 0.5 and mean column + 0.5 of the inked pixels; 0 without ink.
  float centroid_row = 0.0F;
  float centroid_column = 0.0F;

  // The profiles turned 90 degrees counter-clockwise: pixel (x, y) goes to
  // (height - 1 - y, x). Work in width + height, not in pixels.
  OutlineProfiles quarter_turn() const;

  friend bool operator==(const OutlineProfiles&, const OutlineProfiles&) = default;
};

// One pass over the mask.
OutlineProfiles outline_profiles(const PixelMask& mask);

}  // namespace ops
