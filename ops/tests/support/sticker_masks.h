#pragma once
// Sticker rasters drawn as text for the nesting tests: '#' is an inked
// pixel, '.' a transparent one, rows from the top as in a PNG.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nesting/pixel_mask.h"
#include "nesting/sticker_shapes.h"

namespace ops::test {

inline PixelMask mask_of(const std::vector<std::string_view>& rows) {
  PixelMask mask;
  mask.height = static_cast<std::uint16_t>(rows.size());
  mask.width = static_cast<std::uint16_t>(rows.empty() ? 0 : rows.front().size());
  for (std::string_view row : rows) {
    for (char c : row) mask.transparent.push_back(c == '#' ? 0 : 1);
  }
  return mask;
}

// RGBA samples of the drawing: inked pixels opaque black, others alpha 0.
inline std::string rgba_of(const std::vector<std::string_view>& rows) {
  std::string samples;
  for (std::string_view row : rows) {
    for (char c : row) samples += c == '#' ? std::string("\0\0\0\xff", 4) : std::string(4, '\0');
  }
  return samples;
}

// Shapes of one raster at angle 0 per drawing, page by page.
inline StickerShapes shapes_of(const std::vector<std::vector<std::string_view>>& pages) {
  StickerShapes shapes;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    shapes.add_profiles(static_cast<std::uint32_t>(p), 0, outline_profiles(mask_of(pages[p])));
  }
  shapes.finish();
  return shapes;
}

// The index of the variant of `page` with quarter turn `turn`.
inline std::uint64_t variant_of(const StickerShapes& shapes, std::uint64_t page, std::int16_t turn,
                                std::int16_t angle = 0) {
  for (std::uint64_t i = 0; i < shapes.variants.size(); ++i) {
    const ShapeVariant& v = shapes.variants[i];
    if (v.page == page && v.turn == turn && v.angle == angle) return i;
  }
  return shapes.variants.size();
}

}  // namespace ops::test
