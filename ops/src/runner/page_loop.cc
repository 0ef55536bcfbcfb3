/*
 * Turns a range text into page indexes and runs a change over chosen pages, storing each changed
 * page under its own id. Indexes are 0-based throughout, and a range is resolved against the
 * number of pages met by walking the tree. The selection is finished before change_pages starts,
 * so a range that does not read leaves the pages untouched.
 */
#include "runner/page_loop.h"

#include <span>
#include <utility>

#include "pdf/pages/cache_sweep.h"
#include "pdf/pages/cut_blocks.h"
#include "pdf/pages/page_walk.h"
#include "runner/dedup_page_range.h"
#include "runner/every_page.h"
#include "runner/parserange.h"

namespace ops {

corvel::Result<std::uint32_t> range_page_total(corvel::cos::Document& doc) {
  auto walked = walked_page_count(doc);
  if (!walked) return std::move(walked).error();
  return range_page_count(*walked);
}

// For callers that already have the total: it needs no document and so no further walk.
corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(std::string_view range,
                                                                 std::uint32_t page_total) {
  auto entries = parse_page_range(range, page_total);
  if (!entries) return page_range_error(entries.error());
  return dedup_page_range(std::move(*entries));
}

corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(corvel::cos::Document& doc,
                                                                 std::string_view range) {
  auto total = range_page_total(doc);
  if (!total) return std::move(total).error();
  return selected_page_indexes(range, *total);
}

// Only the page's own dictionary is written back; edits to its ancestors in the stack are not
// stored. If a change fails, its page is not written, but pages handled before it stay changed.
corvel::Result<void> change_pages(corvel::cos::Document& doc, std::vector<std::uint64_t> pages,
                                  const PageChange& change) {
  // One sweep lives for the whole walk and is ticked after each page written.
  corvel::pdf::CacheSweep sweep;
  return corvel::pdf::visit_pages(
      doc, std::move(pages),
      [&](corvel::cos::Document& d, std::uint64_t index, corvel::cos::Id id,
          const corvel::pdf::AncestorStack& walked) -> corvel::Result<void> {
        // stack.page() below needs at least one dictionary in the stack.
        if (walked.empty()) {
          return corvel::Error::io(
              corvel::ErrorKind::InvalidData,
              "Page " + std::to_string(index + 1) + " came without its page dictionary");
        }
        // A copy shares the walk's dictionaries until the change touches one.
        corvel::pdf::AncestorStack stack = walked;
        auto changed = change(d, index, stack);
        if (!changed) return changed;
        d.set_object(id, corvel::cos::Object(stack.page()));
        sweep.tick(d);
        return corvel::ok();
      });
}

// The index is the 0-based one that change_pages passes to its change.
corvel::Result<void> map_page_cut_blocks(std::vector<ManifestPage>& manifest, std::uint64_t index,
                                         const corvel::pdf::Matrix& t) {
  return corvel::pdf::concat_cut_blocks(std::span<ManifestPage>(manifest), index, t);
}

}  // namespace ops
