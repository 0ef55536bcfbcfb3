#pragma once
// Fills one sheet, or one length of roll, with stickers for one packing
// candidate: a greedy best fit under a column frontier, stickers stacked
// from the top of the usable area downwards.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/result.h"
#include "imposition/impose_refusal.h"  // display_number
#include "nesting/sticker_shapes.h"
#include "steps/nest_values.h"

namespace ops {

// The usable area of a sheet frame, in raster pixels, is refused beyond this
// many pixels on a side: the frontier and the fit table grow with the width,
// and a raster cannot be larger than this anyway.
inline constexpr std::uint64_t kMaxNestSide = 32767;
// The fit table holds one entry per outline and column; beyond 2^23 entries
// (128 MiB for each candidate running at once) the shapes are refused.
inline constexpr std::uint64_t kMaxFitEntries = std::uint64_t{1} << 23;
// The ceiling of a roll: its length is open.
inline constexpr std::int32_t kRollCeiling = 2147483647;

// How a pass chooses among the positions where an outline fits. The gap is
// the free height left between the outline and the frontier; of equal
// positions the leftmost stays unless a strategy takes the rightmost.
enum class NestStrategy : std::uint8_t {
  HighestFirst = 0,               // the highest base, then the smallest gap
  BoundingBoxes = 1,              // as HighestFirst, each outline its bounding box
  SmallestGapFirst = 2,           // the smallest gap, then the highest base
  HighestFirstRightmost = 3,      // as HighestFirst, then the rightmost
  SmallestGapFirstRightmost = 4,  // as SmallestGapFirst, then the rightmost
};

struct NestCandidate {
  // Indexes into StickerShapes::variants, in the order they are tried.
  std::vector<std::uint64_t> allowed;
  NestValues values;
  bool sheet_turned = false;  // the sheet used rotated by 90 degrees
  NestStrategy strategy = NestStrategy::HighestFirst;
};

struct Placement {
  std::int64_t score = 0;  // free height left between the outline and the frontier
  std::uint32_t x = 0;     // column of the outline's column 0, from the left margin
  std::int32_t y = 0;      // height of the outline's base, from the bottom margin
  std::uint64_t variant = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct NestRecord {
  std::vector<Placement> placements;  // in placing order
  std::uint64_t placed_area = 0;
  // Copies still to place, one count per page index.
  std::vector<std::uint64_t> copies_left;
  std::int32_t lowest_placement = 0;  // the smallest y; 0 without placements
  bool sheet_turned = false;
  friend bool operator==(const NestRecord&, const NestRecord&) = default;
};

// The frame in pixels: W columns, the ceiling C of every column, and the
// padding P.
struct NestFrame {
  std::uint64_t columns = 0;
  std::int64_t ceiling = 0;
  std::int32_t padding = 0;
};

// The frame of `values`, turned or not. Sizes are truncated (negative and
// NaN give 0); a negative padding counts as 0.
NestFrame nest_frame(const NestValues& values, bool sheet_turned);

// Refuses a frame that cannot be nested: under 1 pixel or over kMaxNestSide
// pixels across or high, or a fit table over kMaxFitEntries for
// `outline_count` outlines.
corvel::Result<void> check_nest_frame(const NestValues& values, bool sheet_turned,
                                      std::uint64_t outline_count);

// The count the fill-sheet mode gives the page being filled.
inline constexpr std::uint64_t kFillSheetCopies = 4294967295;

// The copies of the first fill-sheet sheet: the first placeable page gets
// kFillSheetCopies, the pages before it 0.
std::vector<std::uint64_t> first_fill_sheet_copies(const StickerShapes& shapes);

// One candidate's nest of one sheet. A pure function of its inputs; a frame
// that check_nest_frame refuses gives an empty record.
NestRecord nest_sheet(const StickerShapes& shapes, const NestCandidate& candidate,
                      std::vector<std::uint64_t> copies_left);

// Sets the frontier under an outline placed at (x, y) and lowers it, widened
// by `padding` columns, by `padding` pixels around the outline.
void place_outline(std::vector<std::int32_t>& frontier, std::uint32_t x, std::int32_t y,
                   const StickerOutline& outline, std::int32_t padding);

}  // namespace ops
