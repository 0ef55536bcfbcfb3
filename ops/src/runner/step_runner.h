#pragma once
// The operation runner: applies one step to the current list of documents
// of a run and returns the list that replaces it. It chooses the routine of
// the step's kind, hands it one document at a time or the whole list, gives
// every per-document output its input's name, and ends the step with the
// first error of a routine, the step and the document it was met in named
// in front of the routine's words. It opens and writes no files.

#include <optional>
#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "files/save_files.h"
#include "nesting/sticker_shapes.h"
#include "steps/step_model.h"

namespace ops {

// `extra` is the step's second document (Overlay, InsertPages), borrowed;
// `shapes` are taken over by a Nest step and left alone by every other.
// Every document gets a new update scope before the step touches it.
// `index` counts the step in its file from 0; an error and a warning name
// the step by it ("step 2 (Grid): ..."): an imposing step logs one when it
// placed pages larger than their cell.
corvel::Result<std::vector<InputDoc>> run_step(const OpValues& step, std::vector<InputDoc> docs,
                                               InputDoc* extra, StickerShapes& shapes,
                                               const corvel::RandomName& random_name,
                                               const ProgressFn& progress, std::size_t index = 0);

// The ImposeValues a Grid, Cards, Monkey or Booklet step hands to the
// imposition engine: its layout, and for Monkey and Booklet two columns of
// one row (Booklet also without marks in the gutters).
ImposeValues derive_impose_values(StepKind kind, const ImposeValues& values);

// Whether a Monkey step goes to the imposition engine (stack, or sequential
// and double-sided) rather than to the monkey layout.
bool monkey_uses_impose(const ImposeValues& values);

}  // namespace ops
