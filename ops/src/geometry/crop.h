#pragma once
// The Crop step: trims distances from the top, left, bottom and right of
// the pages of a range as they are shown, after /Rotate (a page turned by
// -90 is shown as one turned by 270), by writing a new /CropBox on each
// page and widening its /MediaBox where the crop box reaches outside it.
// Content and the other boxes stay; the page's cut blocks are clipped to
// the new crop box and its manifest entry takes the new MediaBox. A
// negative distance moves its side outwards; at least 3 points are kept
// each way, but a crop whose opposite sides meet or cross is refused.

#include <functional>
#include <string_view>

#include "documents/input_doc.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// An encrypted document is refused with "encrypted". A page whose new crop
// box would not be finite, or would hold nothing (the distances of two
// opposite sides adding up to the page's width or height, or more), ends
// the step, naming the page and the sizes.
corvel::Result<InputDoc> crop_pages(InputDoc input, const CropValues& values);

// The distances trimmed from the sides of a page as it is shown.
struct CropSides {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
};

// The sides to trim from a page that shows `width` x `height` (its visible
// box after /Rotate).
using CropSidesOfPage = std::function<CropSides(double width, double height)>;

// crop_pages with distances of each page's own: the pages of `range` are
// trimmed by what `sides` gives for them.
corvel::Result<InputDoc> crop_pages_by(InputDoc input, std::string_view range,
                                       const CropSidesOfPage& sides);

}  // namespace ops
