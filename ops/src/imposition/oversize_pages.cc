/*
 * Judges with one shared tolerance whether pages are larger than the room they get, and keeps the
 * tallies the warning is written from. A noted page is tested, traced back to its input page and
 * file, and handed to that file's tally. A tally counts each oversize page but keeps only the
 * first one's sizes for the text.
 */
#include "imposition/oversize_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

namespace ops {
namespace {

// A thousandth of a point, far below what a press or a cutter can show:
// sizes closer than this are the same size.
constexpr double kSizeTolerance = 0.001;

bool exceeds(double size, double room) { return size > room + kSizeTolerance; }

// One decimal, without a trailing ".0": "612", "419.5".
std::string one_decimal(double tenths) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10);
  std::string out(text);
  if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
  return out;
}

// A page size and its cell size in one direction as the message shows
// them. Where the page is larger its size is rounded up and the cell's
// down, so that rounding never shows the two as equal.
std::pair<std::string, std::string> shown_pair(double page, double cell) {
  if (!exceeds(page, cell)) {
    return {one_decimal(std::round(page * 10)), one_decimal(std::round(cell * 10))};
  }
  // 419.52 and 419.48 would both round to 419.5; here they show as 419.6 and 419.4. The tolerance
  // keeps float noise from adding a tenth: 6120.0001 goes up to 6120, not 6121.
  return {one_decimal(std::ceil(page * 10 - kSizeTolerance)),
          one_decimal(std::floor(cell * 10 + kSizeTolerance))};
}

}  // namespace

bool BlockRoom::overflows(double w, double h) const {
  return exceeds(columns * w + gaps_x, room_width) || exceeds(rows * h + gaps_y, room_height);
}

BlockRoom block_room(const ImposeValues& v, std::uint64_t columns, std::uint64_t rows,
                     double creep) {
  // A count of 0 is taken as 1; otherwise the number of gaps, one fewer than the cells, would be
  // negative. 3 columns with a gutter of 10 and a creep of 2 have gaps of 22.
  const double c = static_cast<double>(std::max<std::uint64_t>(columns, 1));
  const double r = static_cast<double>(std::max<std::uint64_t>(rows, 1));
  return {c,
          r,
          (c - 1) * v.vertical_gutter_width + creep,
          (r - 1) * v.horizontal_gutter_width,
          v.center ? v.paper_width : v.paper_width - v.left_margin,
          v.center ? v.paper_height : v.paper_height - v.top_margin};
}

bool larger_than_cell(double w, double h, double cw, double ch) {
  return exceeds(w, cw) || exceeds(h, ch);
}

bool fits_sheet(double w, double h, const SheetFrame& frame) {
  const double usable_w = frame.paper_width - frame.margin_x;
  const double usable_h = frame.paper_height - frame.margin_y;
  // Turning swaps the page's sides, not the sheet's: 800 x 500 on a usable 600 x 850 fails upright
  // and fits as 500 x 800.
  return !larger_than_cell(w, h, usable_w, usable_h) || !larger_than_cell(h, w, usable_w, usable_h);
}

void note_pages_past_sheet(std::span<const PlacedItem> cells, const ImposeValues& v,
                           const SheetFrame& frame, OversizePages& oversize) {
  const BlockRoom alone = block_room(v, 1, 1, 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].sources.empty()) continue;  // a blank page a step added
    const Rectangle& box = cells[i].page.cell_box;
    if (fits_sheet(box.width(), box.height(), frame)) continue;
    oversize.note(i, box, frame.paper_width - frame.margin_x, frame.paper_height - frame.margin_y,
                  alone.overflows(box.width(), box.height()));
  }
}

void OversizePages::note(std::uint64_t index, const Rectangle& page, double cell_width,
                         double cell_height, bool past_paper) {
  // The tally tests again, but without this test a page that fits would open an empty tally and
  // raise the total.
  if (!larger_than_cell(page.width(), page.height(), cell_width, cell_height)) return;
  const std::optional<std::uint64_t> input = input_page_ ? input_page_(index) : index;
  // Without a file function, or for a page that has no input page, the tally is that of file 0.
  const std::uint64_t file = file_of_ && input ? file_of_(*input) : 0;
  // A new tally's index is the current size, so it must be appended right after; a file seen
  // before keeps its index.
  auto [at, added] = tally_of_file_.try_emplace(file, tallies_.size());
  if (added) tallies_.emplace_back();
  tallies_[at->second].note(input, page, cell_width, cell_height, past_paper);
  ++count_;
}

void OversizeTally::note(std::optional<std::uint64_t> index, const Rectangle& page,
                         double cell_width, double cell_height, bool past_paper) {
  const double w = page.width();
  const double h = page.height();
  if (!larger_than_cell(w, h, cell_width, cell_height)) return;
  // Set before the early return, so that a later page can still turn it on; the sizes below come
  // from the first page alone.
  past_paper_ = past_paper_ || past_paper;
  if (count_++ > 0) return;
  first_page_ = index;
  page_width_ = w;
  page_height_ = h;
  cell_width_ = cell_width;
  cell_height_ = cell_height;
}

std::string sizes_in_room(double width, double height, double room_width, double room_height) {
  const auto [w, room_w] = shown_pair(width, room_width);
  const auto [h, room_h] = shown_pair(height, room_height);
  return "(" + w + " x " + h + " in " + room_w + " x " + room_h + ")";
}

std::string OversizeTally::describe() const {
  const std::string sizes =
      " " + sizes_in_room(page_width_, page_height_, cell_width_, cell_height_) + "; ";
  // The wording follows all pages counted, the sizes only the first: one later page past the paper
  // is enough for "past the paper".
  const std::string where = past_paper_ ? " past the paper" : " into the margins";
  if (count_ == 1) {
    return "1 page is larger than its cell" + sizes + (past_paper_ ? "it extends" : "it reaches") +
           where + ": set scale, or Resize first";
  }
  return std::to_string(count_) + " pages are larger than their cell" + sizes +
         (past_paper_ ? "they extend" : "they reach") + where + ": set scale, or Resize first";
}

}  // namespace ops
