/*
 * Makes the manifest entry of a blank page, words the missing-entry error, and folds a page's cut
 * blocks into one. For the fold, each block's corners are mapped through its matrix into page
 * space, and the resulting boxes are joined there.
 */
#include "runner/manifest.h"

#include <algorithm>
#include <cmath>

namespace ops {
namespace {

// Bounds of the image of a block's rectangle under its matrix.
struct Bounds {
  double x1;
  double y1;
  double x2;
  double y2;
};

// A coordinate that is not a number never wins a comparison, as for
// rectangles read from a page.
double lower(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double upper(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// All four corners are mapped because a turned block can have any of them outermost. A 50 by 20
// block under (0 1 -1 0 100 0) covers x 80 to 100 and y 0 to 50.
Bounds block_bounds(const CutBlock& block) {
  const BlockTrf& m = block.block_trf;
  const double w = block.block_size.width;
  const double h = block.block_size.height;
  const double xs[4] = {m.e, m.a * w + m.e, m.c * h + m.e, m.a * w + m.c * h + m.e};
  const double ys[4] = {m.f, m.b * w + m.f, m.d * h + m.f, m.b * w + m.d * h + m.f};
  Bounds out{xs[0], ys[0], xs[0], ys[0]};
  for (int i = 1; i < 4; ++i) {
    out.x1 = lower(out.x1, xs[i]);
    out.y1 = lower(out.y1, ys[i]);
    out.x2 = upper(out.x2, xs[i]);
    out.y2 = upper(out.y2, ys[i]);
  }
  return out;
}

}  // namespace

ManifestPage ManifestPage::blank(std::uint32_t page_number, CutBlock block) {
  ManifestPage page;
  page.page_number = page_number;
  page.cut_blocks.push_back(block);
  return page;
}

void ManifestPage::merge_cut_blocks() {
  if (cut_blocks.empty()) return;
  // Starts from a real block, not from zeros, which would pull the page origin into the box.
  Bounds all = block_bounds(cut_blocks.front());
  for (std::size_t i = 1; i < cut_blocks.size(); ++i) {
    const Bounds b = block_bounds(cut_blocks[i]);
    all = {lower(all.x1, b.x1), lower(all.y1, b.y1), upper(all.x2, b.x2), upper(all.y2, b.y2)};
  }
  CutBlock merged;
  // Gaps count as well: blocks over x 0 to 50 and 60 to 90 merge to a width of 90.
  merged.block_size = {std::fabs(all.x2 - all.x1), std::fabs(all.y2 - all.y1)};
  merged.block_trf = {1, 0, 0, 1, all.x1, all.y1};
  cut_blocks.assign(1, merged);
}

corvel::Error no_manifest_for_page(std::uint64_t index) {
  return corvel::Error::msg("No manifest for page " + std::to_string(index));
}

}  // namespace ops
