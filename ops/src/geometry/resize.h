#pragma once
// The Resize step: brings the pages of a range to a paper size grown by a
// bleed on every side. The page is turned upright (its /Rotate built into
// the content, then set to 0) and scaled so that its visible box fills the
// paper and bleed: stretched both ways, or scaled evenly and centred with
// "preserveAspectRatio". The CropBox and MediaBox follow the stretching
// matrix either way. With a bleed the page gets a TrimBox of the paper
// size inside it and one cut block on that box; without one its cut
// blocks move with the page.

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// Refused before any page changes: an encrypted document ("encrypted"), a
// paper side plus twice the bleed that is not a finite number above 0. A
// page whose shown visible box has no finite, positive width and height
// ends the step with "Page N has an empty visible box".
corvel::Result<InputDoc> resize_pages(InputDoc input, const ResizeValues& values);

}  // namespace ops
