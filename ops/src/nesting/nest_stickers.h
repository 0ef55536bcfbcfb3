#pragma once
// The packing candidates of a Nest step and the passes that nest sheet after
// sheet: every candidate of a sheet runs on the worker pool, the one that
// places the most sticker area wins, and its copies left go on.

#include <cstdint>
#include <optional>
#include <vector>

#include "errors/result.h"
#include "nesting/nest_sheet.h"
#include "nesting/sticker_shapes.h"
#include "steps/nest_values.h"

namespace ops {

// The passes stop with an error after this many sheets: every sheet holds
// at least one sticker, so only a huge copy count gets there, and a press
// run of that many nested sheets is a mistake in the steps.
inline constexpr std::size_t kMaxNestSheets = 10000;
// copyCount x pages above this is refused before nesting: each copy is a
// placement pass of every candidate.
inline constexpr std::uint64_t kMaxNestCopies = 1000000;

// The candidates, strategy by strategy (SmallestGapFirst, its Rightmost,
// HighestFirst, its Rightmost, BoundingBoxes), allowed set by
// allowed set, orientation by orientation.
std::vector<NestCandidate> nest_stickers(const std::vector<ShapeVariant>& variants,
                                         const NestValues& values);

// The candidates again, each limited to the variants of raster angle 0.
std::vector<NestCandidate> upright_candidates(const std::vector<NestCandidate>& candidates,
                                              const std::vector<ShapeVariant>& variants);

NestRecord nest_candidate_task(const StickerShapes& shapes,
                               const std::vector<std::uint64_t>& copies_left,
                               const NestCandidate& candidate);

// The better of two records: more placed area, then (on equal area) the
// next one unless its lowest placement is below the best's.
NestRecord reduce_nests(NestRecord best, NestRecord next);

// The best record, or none when the best places nothing;
// "Empty list of nests passed to reduce_stickers()" for an empty list.
corvel::Result<std::optional<NestRecord>> reduce_stickers(std::vector<NestRecord> records);

// Refuses settings the passes cannot nest, before any candidate runs.
corvel::Result<void> check_nest_settings(const StickerShapes& shapes, const NestValues& values);

// The copies of the first sheet: the fill-sheet start, or copyCount copies
// of every page.
std::vector<std::uint64_t> first_copies_left(const StickerShapes& shapes, const NestValues& values);

// Every sheet's chosen record, on `threads` worker threads; the records do
// not depend on the thread count.
corvel::Result<std::vector<NestRecord>> nest_sheets(const StickerShapes& shapes,
                                                    const NestValues& values, std::size_t threads);

}  // namespace ops
