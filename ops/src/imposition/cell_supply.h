#pragma once
// The supply from which the faces of a run draw their cells: the page slots
// of the order and what a face takes from them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imposition/placed_item.h"

namespace ops {

// One position of a page order.
struct PageSlot {
  enum Kind : std::uint32_t { Blank = 0, Page = 1, None = 2 };
  Kind kind = Blank;
  std::uint32_t cell = 0;  // for Page only
  static PageSlot blank() { return {Blank, 0}; }
  static PageSlot page(std::uint32_t cell) { return {Page, cell}; }
  bool operator==(const PageSlot&) const = default;
};

// What a face takes from the supply: a cell, or an empty position.
struct SheetItem {
  enum class Kind : std::uint8_t { Cell, Blank };
  Kind kind = Kind::Blank;
  PlacedItem cell;
};

// The cells of a run and the page slots that show them, read front to
// back. A cell named by several slots is copied for every use but its
// last, which takes the cell itself.
class CellSupply {
 public:
  CellSupply(std::vector<PlacedItem> cells, std::vector<PageSlot> slots);

  // The next slot's item, or none when the slots are used up.
  std::optional<SheetItem> take_xobject();

  std::uint64_t slot_count() const { return slots_.size(); }

  // The box of the page that slot `slot` shows while the supply still holds
  // its cell (a slot not yet taken); none for an empty slot, a blank page
  // that a step added, a slot past the end or a cell already taken for its
  // last use.
  std::optional<Rectangle> page_box(std::uint64_t slot) const;

 private:
  std::vector<PlacedItem> cells_;
  std::vector<std::uint64_t> use_counts_;
  std::vector<PageSlot> slots_;
  std::size_t next_ = 0;
};

}  // namespace ops
