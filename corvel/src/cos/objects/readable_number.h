#pragma once
// The numbers PDF readers read back as written.
//
// Numbers made for pages (sizes, margins, positions) stay within
// ±2147483647: the 32-bit limit for integers that every reader keeps. The
// page content writers refuse more, as should whoever takes such numbers.
//
// Numbers read from a file are written back as they were read: readers
// keep integers of 64 bits, so a /Length1 of 163312838540 reads back the
// same, and a real is written with its point, so a /Decode bound of
// 3.4028234660e38 reads back as that real. What no reader reads back is a
// number that is not finite, or an integer token beyond ±2^53, which a
// 64-bit float does not hold exactly: it would be written as another
// integer than the one read. Numbers the program computes, from whatever
// it read (an annotation's /Rect moved with its page), are written with
// a point past ±2^53, so every finite one reads back the same.

#include <optional>

#include "cos/objects/object.h"

namespace corvel::cos {

inline constexpr double kMaxReadableNumber = 2147483647.0;

// Whether the number is finite and within ±kMaxReadableNumber.
bool is_readable_number(double value);

// Whether the number is finite and, when read as an integer token, within
// ±kMaxExactInteger as read.
bool is_writable_number(Number number);

// The first number inside `object` (nested arrays and dictionaries, a
// stream's dictionary) that is not writable, if any.
std::optional<Number> find_unwritable_number(const Object& object);

}  // namespace corvel::cos
