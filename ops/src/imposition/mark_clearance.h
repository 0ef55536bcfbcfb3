#pragma once
// Where the marks of a sheet face may go: nowhere inside a cut block, for
// a mark there would print on the finished piece. The blocks are kept in
// buckets by where they lie, so that a face of many cells asks only about
// the blocks near each mark.

#include <cstdint>
#include <utility>
#include <vector>

#include "pdf/geometry/rectangle.h"

namespace ops {

class MarkClearance {
 public:
  // A face without blocks: every mark stays whole.
  MarkClearance() = default;
  // `blocks`: the bounds of the face's cut blocks on the sheet.
  explicit MarkClearance(std::vector<corvel::pdf::Rectangle> blocks);

  // The parts of the straight line from `from` to `to` (along x at height
  // `level` when `along_x`, else along y at `level`) that lie inside no
  // block, in the order and direction of the line. A line that meets no
  // block comes back as it was given, to the bit; a part shorter than the
  // tolerance below is left out.
  std::vector<std::pair<float, float>> clear_parts(bool along_x, float level, float from,
                                                   float to) const;

  // Whether `area` reaches inside a block.
  bool meets_block(const corvel::pdf::Rectangle& area) const;

 private:
  // Calls `visit` with the blocks in the buckets that `area` falls in (a
  // block over several buckets maybe more than once) until it says true;
  // whether it did.
  template <typename Visit>
  bool any_near(const corvel::pdf::Rectangle& area, Visit&& visit) const;
  std::uint64_t column_of(double x) const;
  std::uint64_t row_of(double y) const;

  std::vector<corvel::pdf::Rectangle> blocks_;
  corvel::pdf::Rectangle bounds_;  // of every block
  std::uint64_t columns_ = 0;
  std::uint64_t rows_ = 0;
  // Bucket b holds the blocks bucket_blocks_[bucket_starts_[b] ..
  // bucket_starts_[b + 1]); a block over more buckets than a few is kept
  // apart in `wide_` and asked about by every mark.
  std::vector<std::uint64_t> bucket_starts_;
  std::vector<std::uint32_t> bucket_blocks_;
  std::vector<std::uint32_t> wide_;
};

}  // namespace ops
