#pragma once
// What the steps of one run may make, sized by what each entry costs in
// memory, so that any steps file on a small input either finishes or is
// refused before it allocates: pages of a rebuilt page list and pages placed
// in the cells of sheets. The costs were measured on runs that build a
// million pages (Shuffle) and three hundred thousand cells (Grid): the
// page's dictionary held in the document, its manifest entry, the page
// tree, and its share of the sheet content and of the saved file's buffers.

#include <cstdint>

namespace ops {

// What one step may add to memory; the run's documents may hold about as
// much again from the steps before (see kRunHeldBytes), so a run stays
// within about a gigabyte.
inline constexpr std::uint64_t kStepMemoryBudget = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kRunHeldBytes = std::uint64_t{512} << 20;

// One page of a rebuilt page list (Shuffle, InsertPages, padding).
inline constexpr std::uint64_t kPageBytes = 2048;
// One page placed in a cell of an imposed sheet.
inline constexpr std::uint64_t kCellBytes = 1536;

// 262,144 pages: a 2,000-page book a hundred times over.
inline constexpr std::uint64_t kMaxRunPages = kStepMemoryBudget / kPageBytes;
// 349,525 cells.
inline constexpr std::uint64_t kMaxRunCells = kStepMemoryBudget / kCellBytes;

}  // namespace ops
