#pragma once
// The blocks to be cut from an output page, as the steps move them with the
// page: each block's size and the matrix that places it.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/result.h"
#include "pdf/geometry/matrix.h"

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

// "No manifest for page " and the index.
corvel::Error no_manifest_for_page(std::uint64_t index);
}  // namespace ops
