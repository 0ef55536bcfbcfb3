#pragma once
// The blocks to be cut from an output page, as the page model moves them
// with the page: each block's size and the matrix that places it.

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

struct BlockTrf {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const BlockTrf&, const BlockTrf&) = default;
};

struct CutBlock {
  BlockSize size;
  BlockTrf trf;
  friend bool operator==(const CutBlock&, const CutBlock&) = default;
};

// "No manifest for page " and the index.
corvel::Error no_manifest_for_page(std::uint64_t index);

// The placement `trf` followed by `m`: a point is mapped by the block's
// old placement first and by `m` after it.
BlockTrf concat_block_trf(const BlockTrf& trf, const corvel::pdf::Matrix& m);

// Applies `m` to every cut block of page `index`; a page list has one
// entry per page, each with its `cut_blocks`. An index beyond the list is
// the error of no_manifest_for_page.
template <class ManifestPage>
corvel::Result<void> concat_cut_blocks(std::span<ManifestPage> pages, std::uint64_t index,
                                       const corvel::pdf::Matrix& m) {
  if (index >= pages.size()) return no_manifest_for_page(index);
  for (CutBlock& block : pages[static_cast<std::size_t>(index)].cut_blocks) {
    block.trf = concat_block_trf(block.trf, m);
  }
  return corvel::ok();
}

}  // namespace ops
