#pragma once
// Row fitting: items (rectangles, measured by width and height) packed into
// rows from the top of a sheet's usable area down, each row filled from its
// start, single items and the whole sheet turned by a quarter turn where
// that places more. The result is a short list of one-byte row codes that
// the sheet writer turns into positions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imposition/placed_item.h"

namespace ops {

// Where the block of rows may go on one sheet face.
struct SheetFrame {
  double margin_x = 0;  // where a row starts
  double margin_y = 0;  // where the first row starts
  double gutter_x = 0;  // gap between two items of a row
  double gutter_y = 0;  // gap between two rows
  double paper_width = 0;
  double paper_height = 0;
  bool center = false;  // carried to the sheet writer

  // The frame of the sheet turned by a quarter turn: every pair swapped.
  SheetFrame transposed() const {
    return {margin_y, margin_x, gutter_y, gutter_x, paper_height, paper_width, center};
  }
};

enum class RowCode : std::uint8_t { Upright = 0, Turned = 1, RowEnd = 2 };

// The positions of one sheet face in reading order; every row, the last
// one included, ends with RowEnd. One template serves every face of a run.
struct SheetFit {
  // The codes belong to the transposed frame: the sheet is used turned.
  bool turned = false;
  std::vector<RowCode> codes;
  bool operator==(const SheetFit&) const = default;
};

// Item positions (codes Upright and Turned) and rows (codes RowEnd).
std::uint64_t count_positions(std::span<const RowCode> codes);
std::uint64_t count_rows(std::span<const RowCode> codes);

// A press sheet holds at most a few thousand pieces; a template beyond
// this comes from hostile sizes and would cost memory per face for nothing.
inline constexpr std::uint64_t kMaxPositionsPerFace = 100'000;
// A pass places at most this many items, one more than a face may hold, so
// a fit that reaches it is refused by the engine rather than cut silently.
inline constexpr std::uint64_t kMaxFitItems = kMaxPositionsPerFace + 1;
// Each pass costs at most kMaxFitItems steps; real sheets need a handful.
inline constexpr std::uint64_t kMaxFitPasses = 1024;

// The rectangles cycled without end.
std::vector<RowCode> fit_row(std::span<const Rectangle> items, const SheetFrame& frame,
                             bool turning);
// `first` (when given) once, then `second` without end.
std::vector<RowCode> fit_row_repeat(const std::optional<Rectangle>& first,
                                    const Rectangle& second, const SheetFrame& frame,
                                    bool turning);
// The cells' cell boxes cycled without end.
std::vector<RowCode> fit_row_cells(std::span<const PlacedItem> cells, const SheetFrame& frame,
                                   bool turning);
// Each rectangle once, in order; turning always allowed.
std::vector<RowCode> fit_row_pages(std::span<const Rectangle> items, const SheetFrame& frame);

// The better of the frame and, with turning, the transposed frame; when
// nothing fits either way, one upright item in one row.
SheetFit fit_sheet(std::span<const Rectangle> items, const SheetFrame& frame, bool turning);
SheetFit fit_sheet_repeat(const std::optional<Rectangle>& first, const Rectangle& second,
                          const SheetFrame& frame, bool turning);
// Each rectangle at most once, in order, turning allowed: how many of the
// next items one sheet takes, the sheet turned where that places more.
SheetFit fit_sheet_pages(std::span<const Rectangle> items, const SheetFrame& frame);
SheetFit fit_sheet_cells(std::span<const PlacedItem> cells, const SheetFrame& frame,
                         bool turning);

}  // namespace ops
