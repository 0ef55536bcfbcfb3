// add_sticker_png: one page image into the shapes of a Nest step.
#include "nesting/pixel_mask.h"
#include "nesting/sticker_shapes.h"

namespace ops {

corvel::Result<void> add_sticker_png(StickerShapes& shapes, std::uint32_t page, std::uint16_t angle,
                                     std::string_view png) {
  auto mask = decode_pixel_mask(png);
  if (!mask) return std::move(mask).error();
  shapes.add_profiles(page, angle, outline_profiles(*mask));
  return corvel::ok();
}

}  // namespace ops
