#include "geometry/crop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "cos/objects/number.h"
#include "cos/objects/readable_number.h"
#include "documents/boxes.h"
#include "documents/page_copy.h"
#include "geometry/page_loop.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_fault.h"
#include "steps/step_error.h"

namespace ops {
namespace {

using corvel::pdf::AncestorStack;
using corvel::pdf::Rectangle;

// Narrower or lower boxes cannot be cut or even seen; the smallest size a
// crop leaves, in points.
constexpr double kMinCropSide = 3;

// How much each edge of the unturned page moves inwards: the shown sides
// land on other edges of the page's own space when it is turned.
struct EdgeShifts {
  double left = 0;    // x0 grows
  double bottom = 0;  // y0 grows
  double right = 0;   // x1 shrinks
  double top = 0;     // y1 shrinks
};

EdgeShifts edge_shifts(const CropSides& v, std::uint32_t rotation) {
  switch (rotation) {
    case 90:
      return {v.top, v.left, v.bottom, v.right};
    case 180:
      return {v.right, v.top, v.left, v.bottom};
    case 270:
      return {v.bottom, v.right, v.top, v.left};
    default:
      return {v.left, v.bottom, v.right, v.top};
  }
}

// The sides to trim: the same for every page, or each page's own.
using Sides = std::variant<CropSides, const CropSidesOfPage*>;

corvel::Result<CropSides> sides_of_page(const Sides& sides, corvel::cos::Document& doc,
                                        const AncestorStack& stack, const Rectangle& visible) {
  if (const CropSides* same = std::get_if<CropSides>(&sides)) return *same;
  auto turn = corvel::pdf::page_matrix(doc, stack);
  if (!turn) return std::move(turn).error();
  const Rectangle shown = visible.transform(*turn);
  return (*std::get<const CropSidesOfPage*>(sides))(shown.x1 - shown.x0, shown.y1 - shown.y0);
}

std::string shown_number(double value) {
  std::string out;
  corvel::cos::format_number_display(value, out);
  return out;
}

// A crop whose opposite sides meet or cross leaves nothing of the page: the
// box would be the strip between them, which was to be cut away.
corvel::Error nothing_left(std::uint64_t index, const char* one, double one_side, const char* other,
                           double other_side, const Rectangle& shown) {
  return corvel::pdf::in_page_content(
      corvel::Error::io(corvel::ErrorKind::InvalidInput,
                        "cropping " + std::string(one) + " " + shown_number(one_side) + " and " +
                            other + " " + shown_number(other_side) +
                            " leaves nothing of the page, which shows " +
                            shown_number(shown.width()) + " x " + shown_number(shown.height()) +
                            " points"),
      index);
}

corvel::Result<void> crop_page(const Sides& sides, std::vector<ManifestPage>& manifest,
                               corvel::cos::Document& doc, std::uint64_t index,
                               AncestorStack& stack) {
  const std::uint32_t rotation = page_rotation_degrees(doc, stack);
  auto visible = corvel::pdf::visible_box(doc, stack);
  if (!visible) return std::move(visible).error();
  auto page_sides = sides_of_page(sides, doc, stack, *visible);
  if (!page_sides) return std::move(page_sides).error();
  const EdgeShifts shift = edge_shifts(*page_sides, rotation);
  double x0 = visible->x0 + shift.left;
  double y0 = visible->y0 + shift.bottom;
  double x1 = visible->x1 - shift.right;
  double y1 = visible->y1 - shift.top;
  // (A side past what readers read back is refused below.)
  const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                      std::isfinite(y1);
  if (finite && (x1 - x0 <= 0 || y1 - y0 <= 0)) {
    // A page turned a quarter turn shows its own width as its height.
    const bool turned = rotation == 90 || rotation == 270;
    const bool across = (x1 - x0 <= 0) != turned;
    auto turn = corvel::pdf::page_matrix(doc, stack);
    const Rectangle shown = turn ? visible->transform(*turn) : *visible;
    if (across) {
      return nothing_left(index, "left", page_sides->left, "right", page_sides->right, shown);
    }
    return nothing_left(index, "top", page_sides->top, "bottom", page_sides->bottom, shown);
  }
  if (x1 - x0 < kMinCropSide) x1 = x0 + kMinCropSide;
  if (y1 - y0 < kMinCropSide) y0 = y1 - kMinCropSide;
  // In-range amounts can still add up to a side readers cannot read back.
  for (double v : {x0, y0, x1, y1}) {
    if (!corvel::cos::is_readable_number(v)) {
      return step_refusal("Crop leaves page " + std::to_string(index + 1) +
                          " with a crop box beyond the ±2147483647 that PDF readers read back");
    }
  }
  const Rectangle crop = Rectangle::from_corners(x0, y0, x1, y1);
  auto media = Rectangle::from_lookup(doc, corvel::pdf::get_page_attribute(doc, stack, "MediaBox"));
  corvel::cos::Dictionary& page = stack.page_mut();
  page.set("CropBox", corvel::pdf::rectangle_object(crop));
  if (media) page.set("MediaBox", corvel::pdf::rectangle_object(media->union_with(crop)));
  // The page now shows the crop box alone: a block is cut no further than
  // that, or a cutter would cut into the neighbouring page.
  if (index < manifest.size()) clip_cut_blocks(manifest[index].cut_blocks, crop);
  return corvel::ok();
}

corvel::Result<InputDoc> crop_with(InputDoc input, std::string_view range, const Sides& sides) {
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  auto pages = selected_page_indexes(input.doc, range);
  if (!pages) return std::move(pages).error();
  auto changed = change_pages(
      input.doc, std::move(*pages), input.manifest,
      [&sides, &input](corvel::cos::Document& doc, std::uint64_t index, AncestorStack& stack) {
        return crop_page(sides, input.manifest, doc, index, stack);
      });
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace

corvel::Result<InputDoc> crop_pages(InputDoc input, const CropValues& values) {
  return crop_with(std::move(input), values.page_range,
                   CropSides{values.top, values.left, values.bottom, values.right});
}

corvel::Result<InputDoc> crop_pages_by(InputDoc input, std::string_view range,
                                       const CropSidesOfPage& sides) {
  return crop_with(std::move(input), range, &sides);
}

}  // namespace ops
