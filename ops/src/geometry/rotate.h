#pragma once
// The Rotate step: turns the pages of a range clockwise by a number of
// degrees. A quarter turn only changes /Rotate, so the page is shown turned
// and its content and cut blocks stay; any other angle turns the content
// about the origin, and the boxes, annotations, patterns and cut blocks go
// with it.

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// The step: an angle that is a whole number of turns (0, 360, -360, 720)
// gives the document back untouched, unread, even when it is encrypted;
// otherwise an encrypted document is refused with "encrypted" and the
// pages are turned by rotate_page_range.
corvel::Result<InputDoc> rotate_pages(InputDoc input, const RotateValues& values);

// The turn itself, for the steps that turn their own sheets: the /Rotate
// of a quarter turn is the page's (inherited) /Rotate plus the degrees,
// modulo 360 with the sign kept (-90 on an upright page writes -90).
corvel::Result<InputDoc> rotate_page_range(InputDoc input, const RotateValues& values);

}  // namespace ops
