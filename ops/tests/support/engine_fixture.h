/*
 * Carries a numbered book from source bytes to a saved sheet file. impose_book builds the bytes,
 * cells_of turns their pages into cells, and impose_cells arranges these by the values that grid
 * or booklet prepared. The caller gets the saved file's path together with the manifest pages.
 */
#pragma once
// Numbered books imposed by the engine: the pages imported as Form
// XObjects, laid out, saved, checked by qpdf, for the outside readers.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imposition/page_forms.h"
#include "imposition/impose.h"
#include "documents/input_doc.h"
#include "support/numbered_sheets.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"

namespace ops::testing {

// The pages of `bytes` as cells of a new document, as the runner hands
// them to the engine.
using Cells = XObjectPages;

inline Cells cells_of(const std::string& bytes) {
  auto input = make_input_doc(corvel::testing::open_bytes(bytes));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  std::vector<InputDoc> inputs;
  inputs.push_back(std::move(*input));
  auto placed = pages_to_xobjects(std::move(inputs), nullptr);
  EXPECT_TRUE(placed.has_value()) << placed.error().render();
  return std::move(*placed);
}

// The paper fits the cells exactly: 20 of margin on each side, cells of 200 by 300, and 20 between
// neighbours. Two columns and one row give 40 + 400 + 20 = 460 by 340. The cell size is fixed here
// and does not follow a width or height given to impose_book.
inline ImposeValues grid(int columns, int rows, PageOrder order, bool double_sided, int repeat = 1) {
  ImposeValues v;
  v.layout = ImposeLayout::Grid;
  v.columns = columns;
  v.rows = rows;
  v.page_order = order;
  v.double_sided = double_sided;
  v.repeat = repeat;
  v.paper_width = 40 + columns * 200 + (columns - 1) * 20;
  v.paper_height = 40 + rows * 300 + (rows - 1) * 20;
  v.left_margin = 20;
  v.top_margin = 20;
  v.vertical_gutter_width = 20;
  v.horizontal_gutter_width = 20;
  return v;
}

// Starts from the two by one grid for its paper of 460 by 340, then replaces the layout.
inline ImposeValues booklet(int sheets_per_saddle, bool fill_last_saddle) {
  ImposeValues v = grid(2, 1, PageOrder::Sequential, true);
  v.layout = ImposeLayout::Saddle;
  v.sheets_per_saddle = sheets_per_saddle;
  v.fill_last_saddle = fill_last_saddle;
  v.crop_marks.marks_in_gutters = false;
  return v;
}

struct Imposed {
  std::filesystem::path path;
  std::vector<ManifestPage> pages;
};

// When imposing fails, the result has an empty path and no pages.
inline Imposed impose_book(int pages, const ImposeValues& v, const std::string& name,
                    const std::string& page_extra = "", double width = 200,
                    double height = 300) {
  Cells cells = cells_of(numbered_book(pages, width, height, page_extra));
  auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), v, nullptr);
  EXPECT_TRUE(sheets.has_value()) << sheets.error().render();
  if (!sheets) return {};
  return {corvel::testing::save_checked(std::move(sheets->doc), "impose", name),
          std::move(sheets->pages)};
}

}  // namespace ops::testing
