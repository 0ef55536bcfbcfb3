#pragma once
// The blocks to be cut from an output page, as the steps move them with the
// page: each block's size and the matrix that places it.

#include <cstdint>
#include <span>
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

// Applies `m` to every cut block of page `index`, after the block's own
// placement; a page list has one entry per page, each with its
// `cut_blocks`. An index beyond the list is the error of
// no_manifest_for_page.
template <class ManifestPage>
corvel::Result<void> concat_cut_blocks(std::span<ManifestPage> pages, std::uint64_t index,
                                       const corvel::pdf::Matrix& m) {
  if (index >= pages.size()) return no_manifest_for_page(index);
  for (CutBlock& block : pages[static_cast<std::size_t>(index)].cut_blocks) {
    block.trf = corvel::pdf::Matrix::concat(m, block.trf);
  }
  return corvel::ok();
}

}  // namespace ops
