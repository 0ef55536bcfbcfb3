/*
 * Builds the entry of a blank page, merges a page's cut blocks into one, and moves them when the
 * page's content is redrawn elsewhere.
 */
#include "manifest/manifest.h"

#include <cmath>

#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

ManifestPage ManifestPage::blank(std::uint32_t page_number, CutBlock block,
                                 std::array<float, 4> media_box) {
  ManifestPage page;
  page.page_number = page_number;
  page.cut_blocks.push_back(block);
  page.media_box = media_box;
  return page;
}

void ManifestPage::merge_cut_blocks() {
  if (cut_blocks.empty()) return;
  corvel::pdf::Rectangle all = block_bounds(cut_blocks.front());
  for (std::size_t i = 1; i < cut_blocks.size(); ++i) {
    all = all.union_with(block_bounds(cut_blocks[i]));
  }
  // The gaps between blocks become part of the result: 100 by 50 blocks at (0, 0) and (120, 0)
  // merge into one of 220 by 50.
  CutBlock merged;
  merged.size = {std::fabs(all.x1 - all.x0), std::fabs(all.y1 - all.y0)};
  merged.trf = {1, 0, 0, 1, all.x0, all.y0};
  cut_blocks.assign(1, merged);
}

corvel::Result<void> map_page_cut_blocks(std::vector<ManifestPage>& manifest, std::uint64_t index,
                                         const corvel::pdf::Matrix& t,
                                         const corvel::pdf::Rectangle& drawn,
                                         const corvel::pdf::Rectangle& shown) {
  if (index >= manifest.size()) return no_manifest_for_page(index);
  std::vector<CutBlock>& blocks = manifest[static_cast<std::size_t>(index)].cut_blocks;
  // This cut is in the page's old space and the last one in its new space, so neither can change
  // places with the transform between them.
  clip_cut_blocks(blocks, drawn);
  for (CutBlock& block : blocks) block.trf = corvel::pdf::Matrix::concat(t, block.trf);
  clip_cut_blocks(blocks, shown);
  return corvel::ok();
}

}  // namespace ops
