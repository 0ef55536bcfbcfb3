#pragma once
// The pages a mark step's "pageRange" selects: each page once, in
// ascending page order, whatever order and repeats the range has.

#include <cstdint>
#include <string_view>
#include <vector>

#include "cos/store/doc.h"
#include "pdf/pages/page_walk.h"
#include "result.h"

namespace ops {

corvel::Result<std::vector<corvel::pdf::PageEntry>> select_marked_pages(corvel::cos::Document& doc,
                                                                        std::string_view range);

}  // namespace ops

namespace ops {

// The distinct 0-based page indexes "pageRange" selects from a document of
// `page_count` pages, ascending.
corvel::Result<std::vector<std::uint64_t>> select_page_indexes(std::string_view range,
                                                               std::uint64_t page_count);

}  // namespace ops
