#include "geometry/flip.h"

#include <utility>

#include "documents/page_copy.h"
#include "geometry/page_loop.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/transform/page_transform.h"

namespace ops {
namespace {

// (x, y) to (-x, y): left and right exchanged, about the page's y axis.
constexpr corvel::pdf::Matrix kMirror{-1, 0, 0, 1, 0, 0};

}  // namespace

corvel::Result<InputDoc> flip_pages(InputDoc input, const FlipValues& values) {
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  auto pages = pages_to_transform(input.doc, values.page_range);
  if (!pages) return std::move(pages).error();
  auto changed = change_pages(
      input.doc, std::move(*pages), input.manifest,
      [&input](corvel::cos::Document& doc, std::uint64_t index,
               corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        auto drawn = corvel::pdf::visible_box(doc, stack);
        if (!drawn) return std::move(drawn).error();
        if (auto moved = corvel::pdf::transform_page(doc, stack, kMirror); !moved) return moved;
        auto boxes = corvel::pdf::mutate_crop_and_media_box(doc, stack, kMirror);
        if (!boxes) return boxes;
        return move_cut_blocks(doc, stack, input.manifest, index, kMirror, *drawn);
      });
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace ops
