#pragma once
// How far the faces of a run reach when every position takes its page's
// own size, as a monkey layout's do, and the room an empty position of a
// double-sided sheet takes there. One template serves every face, fitted
// to the front pages one after another; where their sizes differ, a face
// can meet larger pages than the ones its positions were fitted to, and a
// row of them run past the paper.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "imposition/cell_supply.h"
#include "imposition/row_fit.h"

namespace ops {

// The box of the page that slot `slot` shows; none for an empty slot or a
// blank page that a step added.
using PageAtSlot = std::function<std::optional<Rectangle>(std::uint64_t slot)>;

// Where positions have no common size, an empty position of a double-sided
// sheet, or one that shows a blank page a step added, takes the room of the
// page at the same position on the sheet's other face, so that front and
// back line up; where neither face shows a page there, the room of the
// sheet's largest page (`both_empty`, none on a sheet without pages).
struct SheetRooms {
  std::vector<std::optional<Rectangle>> front;  // per position of the front
  std::vector<std::optional<Rectangle>> back;   // per position of the back
  std::optional<Rectangle> both_empty;
};

// The rooms of the sheet whose front starts at slot `front_start`, each
// face `positions` slots long.
SheetRooms sheet_rooms(const PageAtSlot& page_at, std::uint64_t front_start,
                       std::uint64_t positions);

// Whether every face of the run, its positions `codes` filled from `slots`
// in order (each face takes the next positions' worth), stays on the paper
// of `frame`: within the sheet when centred, from the margins on otherwise.
// An empty position, or one showing a blank page a step added, takes the
// room the sheet writer gives it: on a double-sided sheet its SheetRooms
// room; otherwise a blank page's own, and an empty position `blank_cell`
// (the blank page that crop marks put there) or none.
bool faces_stay_on_paper(std::span<const RowCode> codes, std::span<const PageSlot> slots,
                         std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool double_sided, const std::optional<Rectangle>& blank_cell);

}  // namespace ops
