/*
 * Counts up front how many Page slots name each cell, then hands out the slots in order and lowers
 * the count on each take, so that the last taker gets the cell moved out. page_box reads the same
 * counts.
 */
#include "imposition/cell_supply.h"

#include <string>
#include <utility>

#include "imposition/impose_refusal.h"

namespace ops {

// The counts are sized from the member cells_, which is declared first and so already filled.
CellSupply::CellSupply(std::vector<PlacedItem> cells, std::vector<PageSlot> slots)
    : cells_(std::move(cells)), use_counts_(cells_.size(), 0), slots_(std::move(slots)) {
  for (const PageSlot& slot : slots_) {
    if (slot.kind != PageSlot::Page) continue;
    if (slot.cell >= cells_.size()) {
      impose_invariant_failed("page slot names cell " + std::to_string(slot.cell) + " of " +
                              std::to_string(cells_.size()));
    }
    ++use_counts_[slot.cell];
  }
}

std::optional<SheetItem> CellSupply::take_xobject() {
  if (next_ >= slots_.size()) return std::nullopt;
  const PageSlot slot = slots_[next_++];
  if (slot.kind != PageSlot::Page) return SheetItem{SheetItem::Kind::Blank, {}};
  std::uint64_t& uses = use_counts_[slot.cell];
  if (uses == 0) impose_invariant_failed("Already took xobject " + std::to_string(slot.cell));
  --uses;
  // A cell named by three slots is cloned at counts 2 and 1, then moved out at 0.
  if (uses > 0) return SheetItem{SheetItem::Kind::Cell, cells_[slot.cell].clone()};
  return SheetItem{SheetItem::Kind::Cell, std::exchange(cells_[slot.cell], PlacedItem{})};
}

std::optional<Rectangle> CellSupply::page_box(std::uint64_t slot) const {
  if (slot >= slots_.size() || slots_[slot].kind != PageSlot::Page) return std::nullopt;
  const std::uint32_t cell = slots_[slot].cell;
  // At count zero an empty item has taken the cell's place, so its box means nothing.
  if (use_counts_[cell] == 0 || cells_[cell].sources.empty()) return std::nullopt;
  return cells_[cell].page.cell_box;
}

}  // namespace ops
