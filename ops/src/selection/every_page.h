#pragma once
// Walking the pages a document really has. The root's /Count is what the
// file claims; a damaged or hostile file may claim more or fewer pages than
// its tree holds, so steps that index pages or size lists by the page count
// take the number of pages walked, and say so when the two differ.

#include <cstdint>

#include "cos/document/document.h"
#include "errors/result.h"
#include "pdf/pages/page_walk.h"

namespace ops {

// Visits every page of the tree in page order, without skipping subtrees by
// their /Count, and returns how many were visited. A WARN record names both
// numbers when the root's /Count differs; a missing /Count is the walk's
// error.
corvel::Result<std::uint64_t> visit_every_page(corvel::cos::Document& doc,
                                               const corvel::pdf::PageVisitor& visitor);

// The number of pages the tree holds (visit_every_page with no visitor).
corvel::Result<std::uint64_t> walked_page_count(corvel::cos::Document& doc);

// The 32-bit page count the page-range reader takes; more pages than that
// are an invalid-data error.
corvel::Result<std::uint32_t> range_page_count(std::uint64_t pages);

}  // namespace ops
