#include "geometry/resize.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/transform/page_transform.h"
#include "documents/page_copy.h"
#include "geometry/page_loop.h"
#include "steps/step_error.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {
namespace {

using corvel::pdf::AncestorStack;
using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

std::string shown(double value) {
  std::string out;
  corvel::cos::format_number_display(value, out);
  return out;
}

// The size the pages are brought to: the paper grown by the bleed.
struct Target {
  double width = 0;
  double height = 0;
  double bleed = 0;  // above 0 when the page gets a TrimBox, else 0
};

corvel::Result<Target> read_target(const ResizeValues& values) {
  const double b = values.bleeds;
  Target target{values.paper_width + 2 * b, values.paper_height + 2 * b, b > 0 ? b : 0};
  // Anything else would squash the content to nothing or past infinity
  // and still look like a finished page.
  const auto usable = [](double side) { return std::isfinite(side) && side > 0; };
  if (!usable(target.width) || !usable(target.height)) {
    return step_refusal("Resize cannot make pages of " + shown(target.width) + " x " +
                                 shown(target.height) +
                                 " points: the paper plus twice the bleed must be a finite "
                                 "size above 0 both ways");
  }
  return target;
}

corvel::Error empty_box(std::uint64_t index) {
  return corvel::Error::io(corvel::ErrorKind::InvalidData,
                           "Page " + std::to_string(index + 1) + " has an empty visible box");
}

// The TrimBox of a page that now fills the paper and bleed, in its own user
// space: the shown visible box shrunk by the bleed, mapped back through the
// page matrix (the page's /Rotate still holds its old value).
corvel::Result<Rectangle> trim_in_page_space(corvel::cos::Document& doc, const AncestorStack& stack,
                                             double bleed) {
  auto matrix = corvel::pdf::page_matrix(doc, stack);
  if (!matrix) return std::move(matrix).error();
  auto visible = corvel::pdf::visible_box(doc, stack);
  if (!visible) return std::move(visible).error();
  const Rectangle page = visible->transform(*matrix);
  const Rectangle trim{page.x0 + bleed, page.y0 + bleed, page.x1 - bleed, page.y1 - bleed};
  auto inverse = matrix->inverse();
  if (!inverse) return std::move(inverse).error();
  return trim.transform(*inverse);
}

struct Resizer {
  const ResizeValues& values;
  Target target;
  std::vector<ManifestPage>& manifest;

  corvel::Result<void> operator()(corvel::cos::Document& doc, std::uint64_t index,
                                  AncestorStack& stack) const {
    auto p = corvel::pdf::page_matrix(doc, stack);
    if (!p) return std::move(p).error();
    auto visible = corvel::pdf::visible_box(doc, stack);
    if (!visible) return std::move(visible).error();
    const Rectangle page = visible->transform(*p);
    const double w = page.width();
    const double h = page.height();
    const double sx = target.width / w;
    const double sy = target.height / h;
    if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && std::isfinite(sx) &&
          std::isfinite(sy))) {
      return empty_box(index);
    }
    const Matrix stretch = Matrix::concat(Matrix{sx, 0, 0, sy, 0, 0}, *p);
    Matrix content = stretch;
    if (values.preserve_aspect_ratio) {
      const double k = std::min(sx, sy);
      content = Matrix::concat(
          Matrix{k, 0, 0, k, (target.width - w * k) / 2, (target.height - h * k) / 2}, *p);
    }
    if (auto moved = corvel::pdf::transform_page(doc, stack, content); !moved) return moved;
    auto outer = corvel::pdf::mutate_crop_and_media_box(doc, stack, stretch);
    if (!outer) return outer;
    if (target.bleed > 0) {
      auto trim = trim_in_page_space(doc, stack, target.bleed);
      if (!trim) return std::move(trim).error();
      if (index >= manifest.size()) return no_manifest_for_page(index);
      manifest[static_cast<std::size_t>(index)].cut_blocks = {CutBlock{
          BlockSize{trim->width(), trim->height()}, BlockTrf{1, 0, 0, 1, trim->x0, trim->y0}}};
      stack.page_mut().set("TrimBox", corvel::pdf::rectangle_object(*trim));
    } else if (auto mapped = move_cut_blocks(doc, stack, manifest, index, content, *visible);
               !mapped) {
      return mapped;
    }
    stack.page_mut().set("Rotate", corvel::cos::Object::number(0));
    return corvel::ok();
  }
};

}  // namespace

corvel::Result<InputDoc> resize_pages(InputDoc input, const ResizeValues& values) {
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  auto target = read_target(values);
  if (!target) return std::move(target).error();
  auto pages = pages_to_transform(input.doc, values.page_range);
  if (!pages) return std::move(pages).error();
  auto changed = change_pages(input.doc, std::move(*pages), input.manifest,
                              Resizer{values, *target, input.manifest});
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace ops
