#pragma once
// The imposition engine: the cells of one document placed onto press
// sheets in the order that folding, stacking and cutting need, one new
// page per sheet face, with one manifest entry per face.

#include <cstdint>
#include <functional>
#include <vector>

#include "cos/document/document.h"
#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "imposition/oversize_pages.h"
#include "imposition/placed_item.h"
#include "imposition/row_fit.h"
#include "steps/impose_values.h"

namespace ops {

// The faces written into a document and their manifest entries.
struct ImposedSheets {
  corvel::cos::Document doc;
  std::vector<ManifestPage> pages;
};

// Hears the 1-based number of every face before it is written.
using SheetProgress = std::function<void(std::uint32_t)>;

// The values of a sheet used turned: every width/height pair swapped.
ImposeValues turned_values(const ImposeValues& v);
// Where the rows of a sheet laid out by `v` go.
SheetFrame frame_of(const ImposeValues& v);

// Lays `cells` (the pages of `doc` as Form XObjects, in page order) out on
// sheets by `values` and makes the faces `doc`'s only pages. Refuses,
// before writing anything, a document without pages, a template without a
// position, counts beyond the engine's limits and scaling to a cell size
// or by a factor that is not positive and finite. With `oversize`, the
// pages larger than their cell are counted into it.
corvel::Result<ImposedSheets> impose_cells(corvel::cos::Document doc, std::vector<PlacedItem> cells,
                                           const ImposeValues& values,
                                           const SheetProgress& progress,
                                           OversizePages* oversize = nullptr);

// The Grid, Cards, Monkey (stack, or sequential and double-sided) and
// Booklet steps: every page of the one document in `inputs` becomes a
// cell, the cells are imposed, and the sheets (turned with rotateBooklet:
// odd faces a quarter turn left, even faces right) come back as one
// document named like the input. Progress hears every imported page, then
// every face. Running out of memory is an error, never an abort. With
// `oversize`, the pages larger than their cell are counted into it.
corvel::Result<InputDoc> impose(std::vector<InputDoc> inputs, const ImposeValues& values,
                                const ProgressFn& progress, OversizePages* oversize = nullptr);

}  // namespace ops
