/*
 * Measures each face of a run by walking its row codes: widths and gutters add up along a row, the
 * tallest page sets the row's height, and the widest row and summed heights are held against the
 * paper. On double-sided runs the rooms of a sheet are worked out at its front face and used again
 * for the back face that follows.
 */
#include "imposition/face_extent.h"

#include <algorithm>

#include "imposition/oversize_pages.h"

namespace ops {

SheetRooms sheet_rooms(const PageAtSlot& page_at, std::uint64_t front_start,
                       std::uint64_t positions) {
  SheetRooms rooms;
  rooms.front.resize(positions);
  rooms.back.resize(positions);
  double width = 0;
  double height = 0;
  bool any = false;
  const auto widen = [&](const std::optional<Rectangle>& box) {
    if (!box) return;
    width = std::max(width, box->width());
    height = std::max(height, box->height());
    any = true;
  };
  for (std::uint64_t q = 0; q < positions; ++q) {
    const std::optional<Rectangle> front = page_at(front_start + q);
    const std::optional<Rectangle> back = page_at(front_start + positions + q);
    // Stored crosswise: the front's room is the page behind it, and the other way round.
    rooms.front[q] = back;
    rooms.back[q] = front;
    widen(front);
    widen(back);
  }
  // Width and height are the largest of each, perhaps from different pages: 100 x 300 and 200 x 50
  // give 200 x 300.
  if (any) rooms.both_empty = Rectangle{0, 0, width, height};
  return rooms;
}

bool faces_stay_on_paper(std::span<const RowCode> codes, std::span<const PageSlot> slots,
                         std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool double_sided, const std::optional<Rectangle>& blank_cell) {
  const std::uint64_t positions = count_positions(codes);
  // Without positions nothing can run off, and the face count below would divide by zero.
  if (positions == 0) return true;
  const PageAtSlot page_at = [&](std::uint64_t slot) -> std::optional<Rectangle> {
    if (slot >= slots.size() || slots[slot].kind != PageSlot::Page) return std::nullopt;
    const PlacedItem& cell = cells[slots[slot].cell];
    if (cell.sources.empty()) return std::nullopt;
    return cell.page.cell_box;
  };
  // The room of the face's position at `slot`, as the sheet writer gives
  // it; none when it takes none.
  SheetRooms rooms;
  const auto room_of = [&](std::uint64_t slot, std::uint64_t q,
                           bool back) -> std::optional<Rectangle> {
    if (std::optional<Rectangle> page = page_at(slot)) return page;
    // On a double-sided sheet an added blank's own box is passed over here, so that it lines up
    // with the page behind it.
    if (double_sided) {
      const std::optional<Rectangle>& behind = back ? rooms.back[q] : rooms.front[q];
      return behind ? behind : rooms.both_empty;
    }
    if (slot < slots.size() && slots[slot].kind == PageSlot::Page) {
      return cells[slots[slot].cell].page.cell_box;
    }
    return blank_cell;
  };
  // A centred face may fill the whole paper; otherwise the margin is taken off once, on the side
  // where the layout starts.
  const double room_width = frame.center ? frame.paper_width : frame.paper_width - frame.margin_x;
  const double room_height =
      frame.center ? frame.paper_height : frame.paper_height - frame.margin_y;
  // Rounded up so that a partly filled last face is measured too: 10 slots at 4 positions make 3
  // faces.
  const std::uint64_t faces = (slots.size() + positions - 1) / positions;
  for (std::uint64_t face = 0; face < faces; ++face) {
    const bool back = double_sided && face % 2 == 1;
    if (double_sided && !back) rooms = sheet_rooms(page_at, face * positions, positions);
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
      const std::uint64_t slot = face * positions + q;
      // The slots can end in mid-row; the row begun so far is added after the loop.
      if (slot >= slots.size()) break;
      const std::optional<Rectangle> room = room_of(slot, q++, back);
      if (!room) {
        // A position without room adds no width but still counts, so the next page in the row gets
        // a gutter before it.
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
    // Closes a row that no RowEnd ended; after a RowEnd both values are zero and this changes
    // nothing.
    height += row_height;
    width = std::max(width, x);
    if (larger_than_cell(width, height, room_width, room_height)) return false;
  }
  return true;
}

}  // namespace ops
