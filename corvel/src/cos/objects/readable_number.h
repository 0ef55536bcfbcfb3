#pragma once
// The numbers PDF readers read back as written.
//
// Numbers the program makes for pages (sizes, margins, positions) stay
// within ±2147483647: the 32-bit limit for integers that every reader
// keeps. The steps and the page content writers refuse more.
//
// Numbers read from a file are written back as they were read: readers
// keep integers of 64 bits, so a /Length1 of 163312838540 reads back the
// same. What no reader reads back is a number that is not finite, or an
// integer beyond ±2^53, which a 64-bit float does not hold exactly: it is
// written as another integer than the one read.

#include <optional>

#include "cos/objects/object.h"

namespace corvel::cos {

inline constexpr double kMaxReadableNumber = 2147483647.0;
// 2^53: every integer of this magnitude or less is held exactly.
inline constexpr double kMaxExactInteger = 9007199254740992.0;

// Whether the number is finite and within ±kMaxReadableNumber.
bool is_readable_number(double value);

// Whether the number is finite and within ±kMaxExactInteger.
bool is_writable_number(double value);

// The first number inside `object` (nested arrays and dictionaries, a
// stream's dictionary) that is not writable, if any.
std::optional<double> find_unwritable_number(const Object& object);

}  // namespace corvel::cos
