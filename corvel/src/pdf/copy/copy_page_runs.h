#pragma once
// Copying every page of a document into runs of consecutive pages, each run
// a new document of its own (the parts of a split), in one walk of the
// source for all runs: each run costs what its own pages cost, however long
// the document. A run is the document that copy_pages makes of its pages
// in a new_document of the run's length: the same objects under the same
// numbers, the same catalogue entries, references to pages outside the run
// reading as null, and links that name their page by a named destination
// or by number pinned to it as copy_pages pins them.

#include <cstdint>
#include <functional>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "pdf/annotations/field_ties.h"
#include "pdf/copy/page_progress.h"

namespace corvel::pdf {

// Takes each finished run: its first page (0-based), its number of pages and
// its document. An error ends the copy.
using PageRunDone =
    std::function<Result<void>(std::uint64_t first, std::uint64_t count, cos::Document run)>;

// Cuts the pages of `page_ids` (the source's page references in page order,
// as many as its tree holds) into runs of `run_length` pages (at least 1),
// the last holding the rest, and hands each run to `done` as soon as its
// last page is copied, in page order. `progress` is told each page's index
// before it is copied; `ties` are the source's (FieldTies::read). A page
// the walk does not find is the invalid-data error "page k not found in
// page tree"; errors of the walk and of the copy are returned as they are.
Result<void> copy_page_runs(cos::Document& source, const std::vector<cos::Id>& page_ids,
                            std::uint64_t run_length, const PageProgress& progress,
                            const FieldTies& ties, const PageRunDone& done);

}  // namespace corvel::pdf
