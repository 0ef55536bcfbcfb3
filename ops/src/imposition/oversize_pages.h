#pragma once
// Pages larger than the cell a layout gives them. They are no error: the
// layout places them at their size, into the margins or past the paper's
// edge. The imposing steps count them, a document at a time, so that the
// runner can warn once per file of the document, naming it and its first
// such page, and tell the user to scale or resize.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imposition/placed_item.h"
#include "imposition/row_fit.h"
#include "steps/impose_values.h"

namespace ops {

// How the cells of a face sit on the sheet: `columns` x `rows` of them with
// their gaps, in the room the block may take (the whole sheet when it is
// centred, from the leading margins on otherwise).
struct BlockRoom {
  double columns = 1;
  double rows = 1;
  double gaps_x = 0;  // all gaps of a row, creep included
  double gaps_y = 0;
  double room_width = 0;
  double room_height = 0;

  // Whether a block of pages of w x h runs past the paper.
  bool overflows(double w, double h) const;
};

// The room of a block of `columns` x `rows` cells (at least one each) laid
// out by `v`, with `creep` added to the gaps of a row.
BlockRoom block_room(const ImposeValues& v, std::uint64_t columns, std::uint64_t rows,
                     double creep);

// The pages of one file larger than their cell.
class OversizeTally {
 public:
  // Counts page `index` (counted from 0) of `page` size laid out in a cell
  // of `cell` size when it is larger in either direction; the first one
  // counted is remembered. `past_paper` says whether the block it is laid
  // out in runs past the paper (rather than only into the margins).
  void note(std::optional<std::uint64_t> index, const Rectangle& page, double cell_width,
            double cell_height, bool past_paper);

  std::uint64_t count() const { return count_; }
  // The index of the first page counted; none before one is.
  std::optional<std::uint64_t> first_page() const { return first_page_; }

  // "13 pages are larger than their cell (612 x 792 in 419.5 x 297.6);
  // they extend past the paper: set scale, or Resize first", the sizes
  // those of the first page counted; "they reach into the margins" when
  // the block of none of them runs past the paper.
  std::string describe() const;

 private:
  std::uint64_t count_ = 0;
  std::optional<std::uint64_t> first_page_;
  bool past_paper_ = false;
  double page_width_ = 0;
  double page_height_ = 0;
  double cell_width_ = 0;
  double cell_height_ = 0;
};

// The pages of a document larger than their cell, counted apart for each
// file the pages came from (after a Merge), so that each file is named
// with its own pages.
class OversizePages {
 public:
  // The file (any number that tells the files apart) that page `index` of
  // the layout's input came from. Without one, every page is of one file.
  using FileOfPage = std::function<std::uint64_t(std::uint64_t index)>;
  // The page of the layout's input (counted from 0) that placed page
  // `placed` shows, for a layout that arranges the pages before placing
  // them; none for a page the arrangement added.
  using InputPage = std::function<std::optional<std::uint64_t>(std::uint64_t placed)>;

  OversizePages() = default;
  explicit OversizePages(FileOfPage file_of) : file_of_(std::move(file_of)) {}

  void set_input_pages(InputPage input_page) { input_page_ = std::move(input_page); }

  // Counts placed page `index` as OversizeTally::note does, in the tally
  // of its file, and by its page of the layout's input.
  void note(std::uint64_t index, const Rectangle& page, double cell_width, double cell_height,
            bool past_paper);

  // All pages counted, of every file.
  std::uint64_t count() const { return count_; }
  // One tally per file with pages counted, in the order of their first
  // page counted.
  const std::vector<OversizeTally>& tallies() const { return tallies_; }

 private:
  FileOfPage file_of_;
  InputPage input_page_;
  std::uint64_t count_ = 0;
  std::vector<OversizeTally> tallies_;
  std::unordered_map<std::uint64_t, std::size_t> tally_of_file_;
};

// "(612 x 792 in 419.5 x 297.6)": a size and the room it is given, in
// points to one decimal. Where the size is larger it is rounded up and the
// room down, so that rounding never shows the two as equal.
std::string sizes_in_room(double width, double height, double room_width, double room_height);

// Whether a page of w x h is larger than a cell of cw x ch. A page equal to
// its cell is not: sizes that differ only by rounding (a scaled page, a
// size given in millimetres) count as equal.
bool larger_than_cell(double w, double h, double cw, double ch);

// Whether a page of w x h fits the sheet's usable area (the paper less the
// margins the rows start from), upright or turned a quarter turn.
bool fits_sheet(double w, double h, const SheetFrame& frame);

// Counts the pages of a monkey layout (`cells` in page order) that fit the
// sheet neither upright nor turned: each stands alone on its sheet,
// upright, and runs past the paper.
void note_pages_past_sheet(std::span<const PlacedItem> cells, const ImposeValues& v,
                           const SheetFrame& frame, OversizePages& oversize);

}  // namespace ops
