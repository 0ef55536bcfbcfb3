#pragma once
// The Monkey layout for sequential single-sided and step-and-repeat runs:
// pages of any size packed row by row onto sheets of one paper size, each
// page and each whole sheet turned a quarter turn where that places more,
// or one sheet per page filled with copies of it.

#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "imposition/oversize_pages.h"
#include "imposition/placed_item.h"
#include "imposition/row_fit.h"
#include "steps/impose_values.h"

namespace ops {

// The plan of one sheet face.
struct MonkeySheet {
  std::vector<RowCode> codes;
  // The codes belong to the turned values: the sheet is written turned.
  bool turned = false;
  std::vector<PlacedItem> cells;  // one per position, in code order
};

// Imposes the one document; a document without pages gives no sheets.
// "stack" order is refused: the engine lays that out. With `oversize`, the
// pages too large for the sheet are counted into it.
corvel::Result<InputDoc> monkey(InputDoc input, const ImposeValues& values,
                                const ProgressFn& progress, OversizePages* oversize = nullptr);

}  // namespace ops
