#pragma once
// Page selection: the steps that change a set of pages (Crop, Nudge, Flip,
// Resize, Rotate, ColorBar, CutterMarks, HeaderFooter) change each page the
// range names once, in page order, whatever order and repeats the range has.

#include <cstdint>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "pdf/pages/page_walk.h"
#include "errors/result.h"
#include "runner/parserange.h"

namespace ops {

// The distinct page indexes of the page entries, ascending; blanks and
// rotations play no part.
std::vector<std::uint64_t> dedup_page_range(std::vector<PageSpec> entries);

// The range error as the steps report it: the message, the text and the
// caret under the place where reading stopped.
corvel::Error page_range_error(const PageRangeError& error);

// The pages `range` selects, found in one walk of the page tree after the
// pages have been counted (the tree, not /Count, decides which exist). A
// range that does not read ends the selection before any page is fetched.
corvel::Result<std::vector<corvel::pdf::PageEntry>> select_pages(corvel::cos::Document& doc,
                                                                 std::string_view range);

}  // namespace ops
