#pragma once
// The Nudge step: shifts or turns the content of pages on their unchanged
// media. Each nudge (a turn by degrees or a shift by x and y, in the page's
// shown coordinates: x to the right and y up as the reader sees the page,
// a positive turn clockwise about the centre of the shown visible box) has
// its own range; all nudges of a page are combined into one matrix, so the
// page gets one content prefix. The TrimBox, BleedBox and ArtBox,
// annotations, patterns and cut blocks follow; MediaBox and CropBox stay.

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// An encrypted document is refused with "encrypted"; a range that does not
// read ends the step before any page changes. Pages whose nudges cancel out
// exactly (90 then -90, a shift by 0, 0) are left untouched.
corvel::Result<InputDoc> nudge_pages(InputDoc input, const NudgeValues& values);

}  // namespace ops
