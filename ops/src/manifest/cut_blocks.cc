#include "manifest/cut_blocks.h"

#include <algorithm>
#include <optional>

namespace ops {
namespace {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

// Far below what a cutter can show, and far above the rounding of a box
// mapped by the matrices that brought it here.
constexpr double kEdgeTolerance = 1e-6;

bool lies_within(const Rectangle& r, const Rectangle& shown) {
  return r.x0 >= shown.x0 - kEdgeTolerance && r.y0 >= shown.y0 - kEdgeTolerance &&
         r.x1 <= shown.x1 + kEdgeTolerance && r.y1 <= shown.y1 + kEdgeTolerance;
}

bool has_extent(const Rectangle& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

bool is_quarter_turned(const Matrix& m) {
  return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0);
}

CutBlock unturned_block(const Rectangle& r) {
  return CutBlock{{r.x1 - r.x0, r.y1 - r.y0}, Matrix{1, 0, 0, 1, r.x0, r.y0}};
}

// The part `kept` (on the page) of a block turned by quarter turns, in the
// block's own turn: its own rectangle is cut down to what maps onto `kept`.
std::optional<CutBlock> part_of_block(const CutBlock& block, const Rectangle& kept) {
  const Matrix& t = block.trf;
  if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) return unturned_block(kept);
  auto back = t.inverse();
  if (!back) return std::nullopt;
  const Rectangle own = kept.transform(*back);
  return CutBlock{{own.x1 - own.x0, own.y1 - own.y0},
                  Matrix::concat(t, Matrix{1, 0, 0, 1, own.x0, own.y0})};
}

}  // namespace

Rectangle block_bounds(const CutBlock& block) {
  const Rectangle own{0, 0, block.size.width, block.size.height};
  return own.transform(block.trf);
}

void clip_cut_blocks(std::vector<CutBlock>& blocks, const Rectangle& shown) {
  const bool had_blocks = !blocks.empty();
  bool changed = false;
  std::vector<CutBlock> kept;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Rectangle bounds = block_bounds(blocks[i]);
    if (lies_within(bounds, shown)) {
      if (changed) kept.push_back(blocks[i]);
      continue;
    }
    if (!changed) {
      kept.assign(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
    const Rectangle part = bounds.intersect(shown);
    if (!has_extent(part)) continue;
    std::optional<CutBlock> block;
    if (is_quarter_turned(blocks[i].trf)) block = part_of_block(blocks[i], part);
    kept.push_back(block ? *block : unturned_block(part));
  }
  if (!changed) return;
  if (kept.empty() && had_blocks && has_extent(shown)) kept.push_back(unturned_block(shown));
  blocks = std::move(kept);
}

corvel::Error no_manifest_for_page(std::uint64_t index) {
  return corvel::Error::msg("No manifest for page " + std::to_string(index));
}

}  // namespace ops
