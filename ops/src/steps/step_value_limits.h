#pragma once
// The numbers a step puts into pages (sizes, margins, gutters, shifts, mark
// lengths) must read back the same in every PDF reader, and readers take no
// magnitude beyond 2,147,483,647; a paper size is never negative. A steps
// file whose values leave that range is refused before anything runs, with
// the step and the key named, so that no run writes a file readers cannot
// open. Results the values alone do not tell (a page size times a scale) are
// the writers' to refuse (corvel/src/cos/objects/readable_number.h).

#include <span>

#include "errors/result.h"
#include "steps/step_model.h"

namespace ops {

// The first value of the step that leaves the range, as an invalid-input
// error naming its key: "paperWidth 1e+30 is out of range: ...".
corvel::Result<void> check_step_values(const OpValues& step);

// check_step_values for each step in order; the error names the step as
// "step N (Kind): " (N counted from 1) before the key.
corvel::Result<void> check_steps_values(std::span<const OpValues> steps);

}  // namespace ops
