#pragma once
// The shape of a blank page that a step added (a Shuffle's "x", a padded
// book's or calendar's missing pages). Such a page is made the size of the
// first page of its document as it was given, which need not be the shape
// its run shows: its neighbours may show only their CropBox, be turned, or
// carry their trim elsewhere. It is laid out, marked and cut as the page it
// stands with instead.

#include <span>

#include "imposition/placed_item.h"

namespace ops {

// Whether the cell shows a blank page that a step added: no page of an
// input stands behind it.
inline bool is_added_blank(const PlacedItem& cell) { return cell.sources.empty(); }

// Gives every added blank among `cells` (in page order) the boxes and cut
// blocks of the page it stands with: the nearest page before it that shows
// one, or else the first after it. In a folded run (a booklet's order,
// `folded`) that is the nearest such page on its side of the fold, every
// other page, where there is one, so that a left page's trim stays a left
// page's. It keeps drawing nothing. A blank already of that shape is left
// as it is, to the bit; a run of blanks alone keeps its own shapes.
void shape_added_blanks(std::span<PlacedItem> cells, bool folded);

}  // namespace ops
