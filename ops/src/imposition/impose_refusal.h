#pragma once
// How the imposing layouts refuse a step and stop on a broken invariant: the
// invalid-input error, numbers and boxes as the refusals see them, and the
// stop.

#include <string>

#include "errors/result.h"
#include "imposition/placed_item.h"

namespace ops {

// The invalid-input error with which the imposing layouts refuse a step.
corvel::Error invalid_input(std::string text);

// "The document has no pages to impose": every layout's refusal of a
// document without pages.
corvel::Error no_pages_to_impose();

// A number as messages show it: shortest digits, "inf" and "NaN" as such.
std::string display_number(double value);

// Whether a box has a finite width and height above 0.
bool has_area(const Rectangle& box);

// Stops the program: a broken invariant of the engine, never bad input.
[[noreturn]] void impose_invariant_failed(const std::string& what);

}  // namespace ops
