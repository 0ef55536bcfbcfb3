/*
 * Turns per-column ink extents into an outline measured from the lowest bottom row and the first
 * inked column. The shift is kept as an offset that comparison ignores, so the same shape found
 * elsewhere in a raster compares equal.
 */
#include "nesting/sticker_outline.h"

#include <algorithm>
#include <tuple>

namespace ops {

StickerOutline StickerOutline::from_profiles(const OutlineProfiles& profiles) {
  const auto& top = profiles.column_top;
  const auto& bottom = profiles.column_bottom;
  const std::size_t w = top.size();
  // Profile values stay within the 32767-pixel raster side, so they read the
  // same as signed 16-bit numbers.
  const auto as16 = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
  std::int16_t base = 0;
  if (w != 0) base = as16(*std::min_element(bottom.begin(), bottom.end()));

  std::size_t first = w;
  std::size_t last = 0;
  for (std::size_t x = 0; x < w; ++x) {
    // Tops are exclusive, so a column has ink when b < t: with base 5, top 9 and bottom 6 give 4
    // and 1, while top 0 clamps from -5 to 0.
    const int t = std::max(as16(top[x]) - base, 0);
    const int b = as16(bottom[x]) - base;
    if (b < t) {
      first = std::min(first, x);
      last = x;
    }
  }
  StickerOutline out;
  if (first == w) return out;

  out.tops.reserve(last - first + 1);
  out.bottoms.reserve(last - first + 1);
  // Blank columns between the two ends stay in, so an index remains a true horizontal distance.
  for (std::size_t x = first; x <= last; ++x) {
    out.tops.push_back(static_cast<std::int16_t>(std::max(as16(top[x]) - base, 0)));
    out.bottoms.push_back(static_cast<std::int16_t>(as16(bottom[x]) - base));
  }
  out.height = static_cast<std::uint16_t>(*std::max_element(out.tops.begin(), out.tops.end()));
  out.centroid_row = profiles.centroid_row - static_cast<float>(base);
  out.centroid_column = profiles.centroid_column - static_cast<float>(first);
  out.area = profiles.pixel_count;
  out.offset_x = static_cast<std::uint16_t>(first);
  out.offset_y = static_cast<std::uint16_t>(base);
  return out;
}

// Centroid, area and offsets carry over from the copy; only the two column profiles are flattened.
StickerOutline StickerOutline::bounding_box() const {
  StickerOutline box = *this;
  std::fill(box.tops.begin(), box.tops.end(), static_cast<std::int16_t>(height));
  std::fill(box.bottoms.begin(), box.bottoms.end(), std::int16_t{0});
  return box;
}

bool OutlineLess::operator()(const StickerOutline& a, const StickerOutline& b) const {
  return std::tie(a.tops, a.bottoms, a.height, a.centroid_row, a.centroid_column, a.area) <
         std::tie(b.tops, b.bottoms, b.height, b.centroid_row, b.centroid_column, b.area);
}

}  // namespace ops
