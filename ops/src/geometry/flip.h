#pragma once
// The Flip step: mirrors the pages of a range left to right in their own
// user space, (x, y) to (-x, y). Content, boxes, annotations, patterns and
// cut blocks are all mapped; the page keeps its /Rotate, and its boxes end
// at negative x (a MediaBox [0 0 612 792] becomes [-612 0 0 792]).

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// An encrypted document is refused with "encrypted", whatever the range.
corvel::Result<InputDoc> flip_pages(InputDoc input, const FlipValues& values);

}  // namespace ops
