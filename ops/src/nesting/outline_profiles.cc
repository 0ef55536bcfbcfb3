/*
 * Reduces a mask to its edge profiles, pixel count and centroid in one scan, and derives the
 * turned profiles from those numbers alone. Both functions rely on the same markers for empty rows
 * and columns.
 */
#include "nesting/outline_profiles.h"

#include <algorithm>

namespace ops {

OutlineProfiles outline_profiles(const PixelMask& mask) {
  const std::uint16_t w = mask.width;
  const std::uint16_t h = mask.height;
  OutlineProfiles p;
  p.width = w;
  p.height = h;
  p.column_top.assign(w, 0);
  // These start values double as the markers for no ink; a turn maps top 0 to left = the new
  // width, again the empty marker.
  p.column_bottom.assign(w, h);
  p.row_left.assign(h, w);
  p.row_right.assign(h, 0);
  // 64-bit sums: 2^26 pixels times a row of up to 32767 overflows 32 bits.
  std::uint64_t count = 0;
  std::uint64_t row_sum = 0;
  std::uint64_t column_sum = 0;
  for (std::uint16_t y = 0; y < h; ++y) {
    // Flips the image: with h = 3, y = 0 reads mask row 2.
    const std::uint8_t* row = mask.transparent.data() + std::size_t{h - 1U - y} * w;
    for (std::uint16_t x = 0; x < w; ++x) {
      if (row[x] != 0) continue;
      // Rows are visited upwards, so the last write is the highest and needs no max.
      p.column_top[x] = static_cast<std::uint16_t>(y + 1);
      p.column_bottom[x] = std::min(p.column_bottom[x], y);
      p.row_left[y] = std::min(p.row_left[y], x);
      p.row_right[y] = static_cast<std::uint16_t>(x + 1);
      ++count;
      row_sum += y;
      column_sum += x;
    }
  }
  // The raster limit keeps the count within 32 bits.
  p.pixel_count = static_cast<std::uint32_t>(count);
  if (count != 0) {
    const auto n = static_cast<float>(count);
    p.centroid_row = static_cast<float>(row_sum) / n + 0.5F;
    p.centroid_column = static_cast<float>(column_sum) / n + 0.5F;
  }
  return p;
}

OutlineProfiles OutlineProfiles::quarter_turn() const {
  OutlineProfiles t;
  t.width = height;
  t.height = width;
  // Reversed because old row r becomes column height - 1 - r.
  t.column_top.assign(row_right.rbegin(), row_right.rend());
  t.column_bottom.assign(row_left.rbegin(), row_left.rend());
  t.row_left.resize(width);
  t.row_right.resize(width);
  for (std::size_t i = 0; i < width; ++i) {
    t.row_left[i] = static_cast<std::uint16_t>(height - column_top[i]);
    t.row_right[i] = static_cast<std::uint16_t>(height - column_bottom[i]);
  }
  t.pixel_count = pixel_count;
  t.centroid_row = centroid_column;
  // With height 10, a centroid row of 2.5 becomes column 7.5.
  t.centroid_column = static_cast<float>(height) - centroid_row;
  return t;
}

}  // namespace ops
