#pragma once
// Numbered proof pages: a new document with one page per input page, the
// same boxes and rotation, each filled with a pale colour and showing its
// page number in large figures in the middle of its visible box, so that
// a proof shows where every input page lands.

#include <vector>

#include "cos/document/document.h"
#include "documents/boxes.h"
#include "documents/input_doc.h"
#include "errors/result.h"

namespace ops {

// Every page's boxes, in page order; a page without a usable MediaBox is
// the error.
corvel::Result<std::vector<PageBoxesEntry>> collect_numbered_page_boxes(corvel::cos::Document& doc);

// A new PDF 1.7 document of one numbered page per entry, Helvetica
// figures filling 80 % of the visible box's width or height and centred
// in it.
corvel::Result<corvel::cos::Document> generate_numbered_document(
    const std::vector<PageBoxesEntry>& pages);

// The ToNumberedPages step: the numbered document of the input's pages,
// keeping the input's manifest.
corvel::Result<InputDoc> to_numbered_pages(InputDoc input);

}  // namespace ops
