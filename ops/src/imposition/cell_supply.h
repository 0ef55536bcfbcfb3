#pragma once
// What the imposition engine, its page order and the sheet writer share:
// the grid template, the offsets of one face, the page slots of the order
// and the supply from which the faces draw their cells.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/result.h"
#include "imposition/placed_item.h"
#include "imposition/row_fit.h"

namespace ops {

// The invalid-input error with which the imposing layouts refuse a step.
corvel::Error invalid_input(std::string text);

// A number as messages show it: shortest digits, "inf" and "NaN" as such.
std::string display_number(double value);

// Whether a box has a finite width and height above 0.
bool has_area(const Rectangle& box);

// Where a face's used area lies, measured from the sheet's top-left corner.
struct SheetOffsets {
  double top = 0;
  double left = 0;
  bool turned = false;
};

// One position of a page order.
struct PageSlot {
  enum Kind : std::uint32_t { Blank = 0, Page = 1, None = 2 };
  Kind kind = Blank;
  std::uint32_t cell = 0;  // for Page only
  static PageSlot blank() { return {Blank, 0}; }
  static PageSlot page(std::uint32_t cell) { return {Page, cell}; }
  bool operator==(const PageSlot&) const = default;
};

// `rows` rows of `columns` upright positions, not turned. Rows below 1
// give no row, columns below 1 rows without a position. A template of more
// than kMaxPositionsPerFace positions is an invalid-input error, found
// before anything is allocated.
corvel::Result<SheetFit> grid_template(std::int32_t columns, std::int32_t rows);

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

 private:
  std::vector<PlacedItem> cells_;
  std::vector<std::uint64_t> use_counts_;
  std::vector<PageSlot> slots_;
  std::size_t next_ = 0;
};

// Stops the program: a broken invariant of the engine, never bad input.
[[noreturn]] void impose_invariant_failed(const std::string& what);

}  // namespace ops
