/*
 * Packs items greedily into rows and keeps the arrangement that places the most. Each public
 * function wraps its input in an item source; fit then runs run_pass with a growing number of
 * landscape rows and returns the best codes. The sheet variants go through choose_sheet, which
 * also tries the transposed frame and compares scores. Items are taken strictly in source order,
 * so one that does not fit is never skipped for a later one.
 */
#include "imposition/row_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ops {
namespace {

// The item at a position of the source, or none past a finite source's end.
using ItemSource = std::function<std::optional<Rectangle>(std::uint64_t)>;

// One pass with pass number `pass`: the first `pass` rows hold their items
// landscape, the later rows portrait.
std::vector<RowCode> run_pass(const ItemSource& source, const SheetFrame& frame, bool turning,
                              std::uint64_t pass) {
  const double usable_w = frame.paper_width - frame.margin_x;
  const double usable_h = frame.paper_height - frame.margin_y;
  std::vector<RowCode> codes;
  std::uint64_t rows_done = 0;
  std::uint64_t in_row = 0;
  std::uint64_t placed = 0;
  double row_length = 0;
  double row_height = 0;
  double height_done = 0;
  std::uint64_t index = 0;
  // A cycled source has no end, and zero-size items without gutters never fill a row, so this cap
  // is what stops such a pass.
  while (placed < kMaxFitItems) {
    const std::optional<Rectangle> item = source(index);
    if (!item) break;
    const double w = std::fabs(item->width());
    const double h = std::fabs(item->height());
    const bool landscape_row = rows_done < pass;
    // A 100 x 50 item stays upright in a landscape row and is turned in a portrait row, where it
    // takes 50 along the row. A square counts as portrait, so a landscape row turns it.
    const bool turned = turning && ((w > h) != landscape_row);
    const double along = turned ? h : w;
    const double across = turned ? w : h;
    const double gap = in_row > 0 ? frame.gutter_x : 0;
    // Written as a negated <= so that a NaN size counts as not fitting; the height test below does
    // the same.
    if (!(row_length + gap + along <= usable_w)) {
      if (!codes.empty() && codes.back() == RowCode::RowEnd) break;
      // The first item may fail in the very first row: it records its end
      // and the retry in the "new" row ends the pass.
      codes.push_back(RowCode::RowEnd);
      // index stays put, so the same item is tried again in the new row, perhaps with the other
      // orientation.
      ++rows_done;
      in_row = 0;
      row_length = 0;
      height_done += row_height;
      row_height = 0;
      continue;
    }
    const double row_gap = rows_done > 0 ? frame.gutter_y : 0;
    if (!(height_done + row_gap + across <= usable_h)) break;
    codes.push_back(turned ? RowCode::Turned : RowCode::Upright);
    ++in_row;
    ++placed;
    // The gap above a row counts towards its height: with 50 high items and a gutter of 5, the
    // first row takes 50 and the second 55, so height_done reaches 105.
    const double taken = row_gap + across;
    if (std::isnan(row_height) || taken > row_height) row_height = taken;
    row_length += gap + along;
    ++index;
  }
  if (codes.empty() || codes.back() != RowCode::RowEnd) codes.push_back(RowCode::RowEnd);
  return codes;
}

// Returns an empty list when no pass places an item. On equal counts the earlier pass wins, the
// one with fewer landscape rows. Without turning the pass number changes nothing, so a single pass
// is enough.
std::vector<RowCode> fit(const ItemSource& source, const SheetFrame& frame, bool turning) {
  std::vector<RowCode> best;
  std::uint64_t best_count = 0;
  for (std::uint64_t pass = 0; pass < kMaxFitPasses; ++pass) {
    std::vector<RowCode> codes = run_pass(source, frame, turning, pass);
    const std::uint64_t count = count_positions(codes);
    const std::uint64_t rows = count_rows(codes);
    if (count > best_count) {
      best_count = count;
      best = std::move(codes);
    }
    if (!turning || pass >= rows) break;
  }
  return best;
}

// Doubling the count makes the upright start a mere tie-break: 6 items score 12 or 13, while 7
// score at least 14.
std::uint64_t score(std::span<const RowCode> codes) {
  if (codes.empty()) return 0;
  return 2 * count_positions(codes) + (codes.front() == RowCode::Upright ? 1 : 0);
}

SheetFit choose_sheet(const ItemSource& source, const SheetFrame& frame, bool turning) {
  std::vector<RowCode> unturned = fit(source, frame, turning);
  std::vector<RowCode> turned;
  if (turning) turned = fit(source, frame.transposed(), true);
  // The comparison is strict, so the sheet stays unturned when both frames score the same.
  if (!turned.empty() && score(unturned) < score(turned)) return SheetFit{true, std::move(turned)};
  if (count_positions(unturned) > 0) return SheetFit{false, std::move(unturned)};
  // An empty source ends here too, so a sheet fit always reports at least one position.
  return SheetFit{false, {RowCode::Upright, RowCode::RowEnd}};
}

// Holds a view of the caller's items, not a copy, so the source must not outlive them. The empty
// check has to come before the modulo, which would otherwise divide by zero.
ItemSource cycled(std::span<const Rectangle> items) {
  return [items](std::uint64_t i) -> std::optional<Rectangle> {
    if (items.empty()) return std::nullopt;
    return items[static_cast<std::size_t>(i % items.size())];
  };
}

ItemSource once(std::span<const Rectangle> items) {
  return [items](std::uint64_t i) -> std::optional<Rectangle> {
    if (i >= items.size()) return std::nullopt;
    return items[static_cast<std::size_t>(i)];
  };
}

ItemSource cycled_cells(std::span<const PlacedItem> cells) {
  return [cells](std::uint64_t i) -> std::optional<Rectangle> {
    if (cells.empty()) return std::nullopt;
    return cells[static_cast<std::size_t>(i % cells.size())].page.cell_box;
  };
}

// Unlike the span sources, this one keeps its own copies of the rectangles.
ItemSource repeated(const std::optional<Rectangle>& first, const Rectangle& second) {
  return [first, second](std::uint64_t i) -> std::optional<Rectangle> {
    if (first && i == 0) return *first;
    return second;
  };
}

}  // namespace

std::uint64_t count_positions(std::span<const RowCode> codes) {
  return static_cast<std::uint64_t>(
      std::count_if(codes.begin(), codes.end(), [](RowCode c) { return c != RowCode::RowEnd; }));
}

std::uint64_t count_rows(std::span<const RowCode> codes) {
  return static_cast<std::uint64_t>(std::count(codes.begin(), codes.end(), RowCode::RowEnd));
}

std::vector<RowCode> fit_row(std::span<const Rectangle> items, const SheetFrame& frame,
                             bool turning) {
  return fit(cycled(items), frame, turning);
}

std::vector<RowCode> fit_row_repeat(const std::optional<Rectangle>& first,
                                    const Rectangle& second, const SheetFrame& frame,
                                    bool turning) {
  return fit(repeated(first, second), frame, turning);
}

std::vector<RowCode> fit_row_cells(std::span<const PlacedItem> cells, const SheetFrame& frame,
                                   bool turning) {
  return fit(cycled_cells(cells), frame, turning);
}

// The source ends after the last item, so the position count tells how many leading items were
// placed.
std::vector<RowCode> fit_row_pages(std::span<const Rectangle> items, const SheetFrame& frame) {
  return fit(once(items), frame, true);
}

SheetFit fit_sheet_pages(std::span<const Rectangle> items, const SheetFrame& frame) {
  return choose_sheet(once(items), frame, true);
}

SheetFit fit_sheet(std::span<const Rectangle> items, const SheetFrame& frame, bool turning) {
  return choose_sheet(cycled(items), frame, turning);
}

SheetFit fit_sheet_repeat(const std::optional<Rectangle>& first, const Rectangle& second,
                          const SheetFrame& frame, bool turning) {
  return choose_sheet(repeated(first, second), frame, turning);
}

SheetFit fit_sheet_cells(std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool turning) {
  return choose_sheet(cycled_cells(cells), frame, turning);
}

}  // namespace ops
