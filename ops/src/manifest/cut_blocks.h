#pragma once
// The blocks to be cut from an output page, as the steps move them with the
// page: each block's size and the matrix that places it.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/result.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

struct BlockSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const BlockSize&, const BlockSize&) = default;
};

// Where the block's own rectangle (0, 0)-(width, height) lies on the page.
using BlockTrf = corvel::pdf::Matrix;

struct CutBlock {
  BlockSize size;
  BlockTrf trf;
  friend bool operator==(const CutBlock&, const CutBlock&) = default;
};

// Where the block's own rectangle (0, 0)-(width, height) lies on its page:
// the bounding box of its corners.
corvel::pdf::Rectangle block_bounds(const CutBlock& block);

// Clips the blocks to `shown`, the part of their page that is drawn, so
// that none reaches past its page onto a neighbour or off the sheet. A
// block that lies inside (to within a millionth of a point) is left as it
// is, to the bit; one turned by quarter turns keeps its turn; one turned
// by another angle becomes the unturned part of its bounding box that is
// shown. Blocks with nothing left are dropped; when none is left of a page
// that had some, the page is cut as what it shows.
void clip_cut_blocks(std::vector<CutBlock>& blocks, const corvel::pdf::Rectangle& shown);

// "No manifest for page " and the index.
corvel::Error no_manifest_for_page(std::uint64_t index);
}  // namespace ops
