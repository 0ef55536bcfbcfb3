#include "geometry/flip.h"

#include <utility>

#include "documents/page_copy.h"
#include "geometry/page_loop.h"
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
  auto changed =
      change_pages(input.doc, std::move(*pages),
                   [&input](corvel::cos::Document& doc, std::uint64_t index,
                            corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
                     if (auto moved = corvel::pdf::transform_page(doc, stack, kMirror); !moved)
                       return moved;
                     auto boxes = corvel::pdf::mutate_crop_and_media_box(doc, stack, kMirror);
                     if (!boxes) return boxes;
                     return map_page_cut_blocks(input.manifest, index, kMirror);
                   });
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace ops
