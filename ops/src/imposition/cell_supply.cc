#include "imposition/cell_supply.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "steps/step_error.h"
#include "numbers/saturate.h"

namespace ops {

corvel::Error invalid_input(std::string text) {
  return step_refusal(std::move(text));
}

std::string display_number(double value) {
  std::string out;
  corvel::cos::format_number_display(value, out);
  return out;
}

bool has_area(const Rectangle& box) {
  const double w = box.x1 - box.x0;
  const double h = box.y1 - box.y0;
  return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

void impose_invariant_failed(const std::string& what) {
  std::fprintf(stderr, "internal error: %s\n", what.c_str());
  std::abort();
}

corvel::Result<SheetFit> grid_template(std::int32_t columns, std::int32_t rows) {
  const std::uint64_t row_count = rows < 1 ? 0 : static_cast<std::uint64_t>(rows);
  const std::uint64_t per_row = columns < 1 ? 0 : static_cast<std::uint64_t>(columns);
  const std::uint64_t positions = corvel::saturating_mul(row_count, per_row);
  if (positions > kMaxPositionsPerFace) {
    return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                             "A sheet of " + std::to_string(columns) + " columns and " +
                                 std::to_string(rows) + " rows has more than " +
                                 std::to_string(kMaxPositionsPerFace) + " positions");
  }
  SheetFit fit;
  fit.codes.reserve(static_cast<std::size_t>(positions + row_count));
  for (std::uint64_t r = 0; r < row_count; ++r) {
    fit.codes.insert(fit.codes.end(), static_cast<std::size_t>(per_row), RowCode::Upright);
    fit.codes.push_back(RowCode::RowEnd);
  }
  return fit;
}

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
  if (uses > 0) return SheetItem{SheetItem::Kind::Cell, cells_[slot.cell].clone()};
  return SheetItem{SheetItem::Kind::Cell, std::exchange(cells_[slot.cell], PlacedItem{})};
}

}  // namespace ops
