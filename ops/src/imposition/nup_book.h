#pragma once
// The NupBook step: a bound book whose finished sheets carry "nup" pages a
// side, imposed two-up in stages. The first stage pairs pages across the
// binding gutter, every later one pairs the sheets before it across the
// other gutter; sheets of odd stages are turned by 180 degrees, and after
// every stage all sheets share one trim size inside a media box.

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "steps/impose_values.h"

namespace ops {

// Pads the document with blank pages to a multiple of 2 x "nup" and
// imposes it. Refuses an "nup" below 1, a document without pages and a
// padding beyond what a page range may name.
corvel::Result<InputDoc> nup_book(InputDoc input, const NupBookValues& values,
                                  const ProgressFn& progress);

}  // namespace ops
