#pragma once
// The shape the packing places: per column, the lowest and the highest
// inked row, trimmed to the inked columns and to the lowest inked row.

#include <compare>
#include <cstdint>
#include <vector>

#include "nesting/outline_profiles.h"

namespace ops {

struct StickerOutline {
  // Per column: 1 + the highest inked row above the base (0 without ink);
  // the lowest inked row above the base (not below the top without ink).
  std::vector<std::int16_t> tops;
  std::vector<std::int16_t> bottoms;
  float centroid_row = 0.0F;
  float centroid_column = 0.0F;
  std::uint32_t area = 0;
  std::uint16_t height = 0;
  // Where column 0 and the base row lie in the raster; not part of the
  // outline's identity.
  std::uint16_t offset_x = 0;
  std::uint16_t offset_y = 0;

  std::size_t width() const { return tops.size(); }

  // The outline of the profiles' column extents; the empty outline when no
  // column is inked.
  static StickerOutline from_profiles(const OutlineProfiles& profiles);
  // Same width, every top at the height and every bottom 0.
  StickerOutline bounding_box() const;
};

// Identity order: tops, bottoms, height, centroid, area (never the offset).
struct OutlineLess {
  bool operator()(const StickerOutline& a, const StickerOutline& b) const;
};

}  // namespace ops
