#pragma once
// Numbered proof pages: a new document with one page per input page, the
// same boxes and rotation, each filled with a pale colour and showing its
// page number in large figures in the middle of its visible box, so that
// a proof shows where every input page lands.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/store/doc.h"
#include "pdf/geometry/rectangle.h"
#include "result.h"

namespace ops {

// The boxes an input page hands to its numbered page.
struct NumberedPageBoxes {
  corvel::pdf::Rectangle media_box;
  std::optional<corvel::pdf::Rectangle> crop_box;  // inherited, as read
  std::optional<corvel::pdf::Rectangle> trim_box;  // the page's own
  std::optional<corvel::pdf::Rectangle> art_box;
  std::optional<corvel::pdf::Rectangle> bleed_box;
  corvel::pdf::Rectangle visible_box;  // MediaBox clipped by the CropBox
  double rotation = 0;                 // /Rotate, as shown
};

// Every page's boxes, in page order; a page without a usable MediaBox is
// the error.
corvel::Result<std::vector<NumberedPageBoxes>> collect_numbered_page_boxes(
    corvel::cos::Document& doc);

// A new PDF 1.7 document of one numbered page per entry, Helvetica
// figures filling 80 % of the visible box's width or height and centred
// in it.
corvel::Result<corvel::cos::Document> generate_numbered_document(
    const std::vector<NumberedPageBoxes>& pages);

}  // namespace ops
