#include "imposition/face_extent.h"

#include <algorithm>
#include <optional>

#include "imposition/oversize_pages.h"

namespace ops {
namespace {

// The page a slot shows; none for an empty slot or a blank page a step
// added.
std::optional<Rectangle> page_of(std::span<const PageSlot> slots, std::span<const PlacedItem> cells,
                                 std::uint64_t slot) {
  if (slot >= slots.size() || slots[slot].kind != PageSlot::Page) return std::nullopt;
  const PlacedItem& cell = cells[slots[slot].cell];
  if (cell.sources.empty()) return std::nullopt;
  return cell.page.cell_box;
}

// The room of the position of face `face` at `q`, as the sheet writer gives
// it; none when it takes none.
std::optional<Rectangle> room_of(std::span<const PageSlot> slots, std::span<const PlacedItem> cells,
                                 std::uint64_t positions, std::uint64_t face, std::uint64_t q,
                                 bool double_sided, const std::optional<Rectangle>& blank_cell) {
  const std::uint64_t slot = face * positions + q;
  if (std::optional<Rectangle> page = page_of(slots, cells, slot)) return page;
  if (!double_sided) {
    if (slot < slots.size() && slots[slot].kind == PageSlot::Page) {
      return cells[slots[slot].cell].page.cell_box;
    }
    return blank_cell;
  }
  const std::uint64_t partner = face % 2 == 0 ? face + 1 : face - 1;
  if (std::optional<Rectangle> behind = page_of(slots, cells, partner * positions + q)) {
    return behind;
  }
  const std::uint64_t front = face - face % 2;
  double width = 0;
  double height = 0;
  bool any = false;
  for (std::uint64_t k = 0; k < 2 * positions; ++k) {
    if (std::optional<Rectangle> page = page_of(slots, cells, front * positions + k)) {
      width = std::max(width, page->width());
      height = std::max(height, page->height());
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return Rectangle{0, 0, width, height};
}

}  // namespace

bool faces_stay_on_paper(std::span<const RowCode> codes, std::span<const PageSlot> slots,
                         std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool double_sided, const std::optional<Rectangle>& blank_cell) {
  const std::uint64_t positions = count_positions(codes);
  if (positions == 0) return true;
  const double room_width = frame.center ? frame.paper_width : frame.paper_width - frame.margin_x;
  const double room_height =
      frame.center ? frame.paper_height : frame.paper_height - frame.margin_y;
  const std::uint64_t faces = (slots.size() + positions - 1) / positions;
  for (std::uint64_t face = 0; face < faces; ++face) {
    double width = 0;
    double height = 0;
    double x = 0;
    double row_height = 0;
    std::uint64_t q = 0;
    std::uint64_t s = 0;
    bool later_row = false;
    for (RowCode code : codes) {
      if (code == RowCode::RowEnd) {
        height += row_height;
        width = std::max(width, x);
        x = 0;
        row_height = 0;
        s = 0;
        later_row = true;
        continue;
      }
      if (face * positions + q >= slots.size()) break;
      const std::optional<Rectangle> room =
          room_of(slots, cells, positions, face, q++, double_sided, blank_cell);
      if (!room) {
        ++s;
        continue;
      }
      const bool turned = code == RowCode::Turned;
      const double w = turned ? room->height() : room->width();
      const double h = turned ? room->width() : room->height();
      if (s > 0) x += frame.gutter_x;
      if (s == 0 && later_row) height += frame.gutter_y;
      x += w;
      row_height = std::max(row_height, h);
      ++s;
    }
    height += row_height;
    width = std::max(width, x);
    if (larger_than_cell(width, height, room_width, room_height)) return false;
  }
  return true;
}

}  // namespace ops
