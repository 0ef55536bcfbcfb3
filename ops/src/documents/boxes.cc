#include "documents/boxes.h"

#include <cmath>

#include "numbers/saturate.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_fault.h"

namespace ops {
namespace {

using corvel::cos::Resolver;
using corvel::pdf::AncestorStack;

// The page's own box `key` (not inherited), absent when it is no rectangle.
std::optional<Rectangle> own_box(const Resolver& resolver, const AncestorStack& stack,
                                 std::string_view key) {
  // Most pages have none of these boxes: they are asked for without an error.
  if (stack.page().get(key) == nullptr) return std::nullopt;
  auto rect =
      Rectangle::from_lookup(resolver, corvel::pdf::get_page_attribute(resolver, stack, key));
  if (!rect) return std::nullopt;
  return *rect;
}

std::optional<Rectangle> mapped(const std::optional<Rectangle>& box, const Matrix& m) {
  if (!box) return std::nullopt;
  return box->transform(m);
}

}  // namespace

PageBoxes PageBoxes::transform(const Matrix& m) const {
  return PageBoxes{mapped(crop_box, m),  mapped(trim_box, m),      mapped(art_box, m),
                   mapped(bleed_box, m), visible_box.transform(m), media_box.transform(m)};
}

corvel::Result<PageBoxes> read_page_boxes(const Resolver& resolver, const AncestorStack& stack) {
  auto media = Rectangle::from_lookup(resolver,
                                      corvel::pdf::get_page_attribute(resolver, stack, "MediaBox"));
  if (!media) return corvel::pdf::in_page_entry(std::move(media).error(), "MediaBox");
  PageBoxes boxes;
  boxes.media_box = *media;
  // A page without a CropBox (most have none) is answered without an error.
  auto crop = corvel::pdf::get_page_attribute(resolver, stack, "CropBox");
  if (crop && !crop->is_null()) {
    if (auto rect = Rectangle::from_object(resolver, *crop)) boxes.crop_box = *rect;
  }
  // The page model's clipping, which falls back to the MediaBox when the
  // CropBox would leave nothing visible.
  auto visible = corvel::pdf::visible_box(resolver, stack);
  if (!visible) return std::move(visible).error();
  boxes.visible_box = *visible;
  boxes.trim_box = own_box(resolver, stack, "TrimBox");
  boxes.art_box = own_box(resolver, stack, "ArtBox");
  boxes.bleed_box = own_box(resolver, stack, "BleedBox");
  return boxes;
}

std::uint32_t page_rotation_degrees(const Resolver& resolver, const AncestorStack& stack) {
  // page_rotation brings quarter turns into 0 ... 270; other angles are
  // folded into one turn here as well.
  double turned = std::fmod(corvel::pdf::page_rotation(resolver, stack), 360.0);
  if (turned < 0) turned += 360.0;
  return corvel::saturating_cast<std::uint32_t>(turned);
}

corvel::Result<void> collect_page_boxes(std::vector<PageBoxesEntry>& out, const Resolver& resolver,
                                        const AncestorStack& stack) {
  auto boxes = read_page_boxes(resolver, stack);
  if (!boxes) return std::move(boxes).error();
  const std::uint32_t rotation = page_rotation_degrees(resolver, stack);
  auto matrix = corvel::pdf::page_matrix(resolver, stack);
  if (!matrix) return std::move(matrix).error();
  out.push_back(PageBoxesEntry{std::move(*boxes), *matrix, rotation});
  return corvel::ok();
}

}  // namespace ops
