#pragma once
// Reading rectangles and matrices from PDF arrays: what the two readers
// share (the reference chain, the kind checks and their log records).

#include <cstddef>
#include <vector>

#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "errors/result.h"

namespace corvel::pdf::geometry_detail {

struct ShapeWords {
  const char* expected;    // "Rectangle", "Matrix"
  const char* null_trace;  // "rectangle was null"
  const char* warn_lead;   // "expected a rectangle, found "
};

// Element `index` of `array` as a number, following a reference.
Result<double> array_number(const cos::Array& array, std::size_t index,
                            const cos::Resolver& resolver);

// The numbers of an array of `count` elements, references followed (also a
// reference to the array itself, up to the hop limit). `wrong_length` is
// the error for an array of another length.
Result<std::vector<double>> read_numbers(const cos::Resolver& resolver, const cos::Object& object,
                                         std::size_t count, const ShapeWords& words,
                                         Error (*wrong_length)());

// Whether `object` reads as an array of `count` numbers as read_numbers
// reads it, asked without a log record.
bool holds_numbers(const cos::Resolver& resolver, const cos::Object& object, std::size_t count);

}  // namespace corvel::pdf::geometry_detail
