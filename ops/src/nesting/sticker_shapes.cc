/*
 * Collects the outlines of each raster in four turns, then answers which pages have ink. Call
 * add_profiles for each raster, then finish: both queries rely on the variants being sorted by
 * page.
 */
#include "nesting/sticker_shapes.h"

#include <algorithm>
#include <utility>

namespace ops {

void StickerShapes::add_profiles(std::uint32_t page, std::uint16_t angle,
                                 OutlineProfiles profiles) {
  page_count = std::max<std::uint64_t>(page_count, std::uint64_t{page} + 1);
  if (page_areas_.size() <= page) page_areas_.resize(std::size_t{page} + 1, 0);
  // Zero means no area is recorded yet. The area is replaced before the outlines are built because
  // it is part of their identity.
  if (page_areas_[page] != 0) {
    profiles.pixel_count = static_cast<std::uint32_t>(page_areas_[page]);
  } else {
    page_areas_[page] = profiles.pixel_count;
  }
  for (std::int16_t turn = 0; turn < 360; turn = static_cast<std::int16_t>(turn + 90)) {
    if (turn != 0) profiles = profiles.quarter_turn();
    StickerOutline outline = StickerOutline::from_profiles(profiles);
    const std::uint16_t ox = outline.offset_x;
    const std::uint16_t oy = outline.offset_y;
    // The mapped value is the index the push below will fill; a duplicate keeps the earlier id.
    // Offsets go into the variant because a shared outline holds only those of its first
    // occurrence.
    auto [it, added] = outline_ids_.try_emplace(std::move(outline), outlines.size());
    if (added) outlines.push_back(it->first);
    variants.push_back({page, it->second, ox, oy, static_cast<std::int16_t>(angle), turn});
  }
}

void StickerShapes::finish() {
  std::stable_sort(variants.begin(), variants.end(),
                   [](const ShapeVariant& a, const ShapeVariant& b) {
                     return a.page != b.page ? a.page < b.page : a.outline_id < b.outline_id;
                   });
  // With both lookups emptied, a later add_profiles would not recognise earlier outlines.
  page_areas_ = {};
  outline_ids_ = {};
}

bool StickerShapes::is_placeable(std::uint64_t page) const {
  auto it = std::lower_bound(variants.begin(), variants.end(), page,
                             [](const ShapeVariant& v, std::uint64_t p) { return v.page < p; });
  for (; it != variants.end() && it->page == page; ++it) {
    if (outlines[it->outline_id].area != 0) return true;
  }
  return false;
}

std::uint64_t StickerShapes::next_placeable_page(std::uint64_t from) const {
  for (const ShapeVariant& v : variants) {
    if (v.page >= from && outlines[v.outline_id].area != 0) return v.page;
  }
  return page_count;
}

}  // namespace ops
