#pragma once
// Page selection, the one way every step that changes a set of pages (Crop,
// Nudge, Flip, Resize, Rotate, ColorBar, CutterMarks, HeaderFooter) reads
// its "pageRange": each page the range names once, in page order, whatever
// order and repeats the range has. Shuffle alone reads a range in its own
// order (parse_page_range).

#include <cstdint>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "pdf/pages/page_walk.h"
#include "errors/result.h"
#include "selection/page_range_language.h"

namespace ops {

// The distinct page indexes of the page entries, ascending; blanks and
// rotations play no part.
std::vector<std::uint64_t> dedup_page_range(std::vector<PageSpec> entries);

// The range error as the steps report it: the message, the text and the
// caret under the place where reading stopped.
corvel::Error page_range_error(const PageRangeError& error);

// The number of pages ranges are read against: the pages the tree holds,
// not the /Count it declares (which a damaged or hostile file may inflate).
corvel::Result<std::uint32_t> range_page_total(corvel::cos::Document& doc);

// The distinct 0-based indexes of the pages `range` names, ascending. A
// range that does not read is the error, before any page is changed.
corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(std::string_view range,
                                                                 std::uint32_t page_total);
// The same, the pages counted first.
corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(corvel::cos::Document& doc,
                                                                 std::string_view range);

// The pages `range` selects, found in one walk of the page tree after the
// pages have been counted (the tree, not /Count, decides which exist). A
// range that does not read ends the selection before any page is fetched.
corvel::Result<std::vector<corvel::pdf::PageEntry>> select_pages(corvel::cos::Document& doc,
                                                                 std::string_view range);

}  // namespace ops
