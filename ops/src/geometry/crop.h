#pragma once
// The Crop step: trims distances from the top, left, bottom and right of
// the pages of a range as they are shown, after /Rotate (a page turned by
// -90 is shown as one turned by 270), by writing a new /CropBox on each
// page and widening its /MediaBox where the crop box reaches outside it.
// Content, the other boxes and the manifest stay. A negative distance moves
// its side outwards; at least 3 points are kept each way.

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// An encrypted document is refused with "encrypted". A page whose new crop
// box would not be finite ends the step, naming the page.
corvel::Result<InputDoc> crop_pages(InputDoc input, const CropValues& values);

}  // namespace ops
