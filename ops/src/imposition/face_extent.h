#pragma once
// How far the faces of a run reach when every position takes its page's
// own size, as a monkey layout's do. One template serves every face, fitted
// to the front pages one after another; where their sizes differ, a face
// can meet larger pages than the ones its positions were fitted to, and a
// row of them run past the paper.

#include <optional>
#include <span>

#include "imposition/cell_supply.h"
#include "imposition/row_fit.h"

namespace ops {

// Whether every face of the run, its positions `codes` filled from `slots`
// in order (each face takes the next positions' worth), stays on the paper
// of `frame`: within the sheet when centred, from the margins on otherwise.
// An empty position, or one showing a blank page a step added, takes the
// room the sheet writer gives it: on a double-sided sheet that of the page
// behind it, or of the sheet's largest page; otherwise a blank page's own,
// and an empty position `blank_cell` (the blank page that crop marks put
// there) or none.
bool faces_stay_on_paper(std::span<const RowCode> codes, std::span<const PageSlot> slots,
                         std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool double_sided, const std::optional<Rectangle>& blank_cell);

}  // namespace ops
