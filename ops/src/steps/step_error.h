#pragma once
// Errors that say which step they come from. A step's own refusals (a value
// it cannot use, a document it cannot impose) are worded by this program and
// marked with corvel::Error::for_step; the runner puts the document's name in
// front of them and the front end the step: "step 3 (Grid): book.pdf:
// columns and rows must be at least 1 (columns 0, rows 0)". A fault found
// in a page keeps the library's text as its cause and is marked too, so the
// names go before the page it names: "step 1 (Resize): book.pdf: page 2:
// /CropBox". Fixed texts ("encrypted", the page-range error, the system's
// errors) are not marked and keep their words.

#include <cstddef>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "steps/step_model.h"

namespace ops {

// An invalid-input refusal of the step that is running.
corvel::Error step_refusal(std::string text);

// "step 3 (Grid)", the step counted from 1.
std::string step_label(std::size_t index, StepKind kind);

// Whether a text already starts with a step label.
bool names_a_step(std::string_view text);

// The error of step `index` (counted from 0): a marked refusal gets the
// step's label in front of its outermost text, unless that text already
// names a step; any other error is returned as it is.
corvel::Error name_step(corvel::Error error, std::size_t index, StepKind kind);

}  // namespace ops
