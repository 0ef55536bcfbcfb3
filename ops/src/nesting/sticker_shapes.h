#pragma once
// Every shape of one Nest step: the outlines of every page raster in four
// quarter turns, equal outlines stored once.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "errors/result.h"
#include "nesting/outline_profiles.h"
#include "nesting/sticker_outline.h"

namespace ops {

// One way to place one page.
struct ShapeVariant {
  std::uint64_t page = 0;        // page index of the step, over all documents
  std::uint64_t outline_id = 0;  // index into StickerShapes::outlines
  std::uint16_t offset_x = 0;    // the outline's offset in its raster
  std::uint16_t offset_y = 0;
  std::int16_t angle = 0;  // raster angle, degrees
  std::int16_t turn = 0;   // quarter turn of the outline, counter-clockwise
  friend bool operator==(const ShapeVariant&, const ShapeVariant&) = default;
};

class StickerShapes {
 public:
  // Once finished: sorted by page, then outline id, ties in adding order.
  std::vector<ShapeVariant> variants;
  std::vector<StickerOutline> outlines;
  std::uint64_t page_count = 0;

  // Adds the four turns of one raster of page `page` at raster angle
  // `angle`. Every raster of a page carries the area of its first raster.
  void add_profiles(std::uint32_t page, std::uint16_t angle, OutlineProfiles profiles);
  // Sorts the variants and drops what only the building needed.
  void finish();

  // True when some variant of `page` can be placed (its outline has ink).
  bool is_placeable(std::uint64_t page) const;
  // The first page from `from` on that is placeable; page_count when none.
  std::uint64_t next_placeable_page(std::uint64_t from) const;

 private:
  std::vector<std::uint64_t> page_areas_;
  std::map<StickerOutline, std::uint64_t, OutlineLess> outline_ids_;
};

// Decodes one page image and adds its outlines. On error the shapes are
// unchanged.
corvel::Result<void> add_sticker_png(StickerShapes& shapes, std::uint32_t page, std::uint16_t angle,
                                     std::string_view png);

}  // namespace ops
