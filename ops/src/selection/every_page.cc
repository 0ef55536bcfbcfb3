/*
 * Counts pages by walking the tree, holds the result against the declared count, and narrows a
 * 64-bit count to 32 bits for range parsing.
 */
#include "selection/every_page.h"

#include <limits>
#include <string>

#include "logging/log.h"

namespace ops {
namespace {

constexpr std::string_view kLog = "ops::runner::pages";

}  // namespace

corvel::Result<std::uint64_t> visit_every_page(corvel::cos::Document& doc,
                                               const corvel::pdf::PageVisitor& visitor) {
  // Read before the walk, so a count that does not read ends the call before the visitor has seen
  // a page.
  auto declared = corvel::pdf::page_count(doc);
  if (!declared) return std::move(declared).error();
  std::uint64_t walked = 0;
  // A range without end: no subtree is passed over by its /Count.
  auto done = corvel::pdf::visit_pages(
      doc, corvel::pdf::PageRange{0, std::numeric_limits<std::uint64_t>::max()},
      [&](corvel::cos::Document& d, std::uint64_t index, corvel::cos::Id id,
          const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        ++walked;
        // The visitor may be empty, as walked_page_count passes it; the page is then only counted.
        return visitor ? visitor(d, index, id, stack) : corvel::ok();
      });
  if (!done) return std::move(done).error();
  // A mismatch is logged, not returned as an error: 3 declared and 5 walked gives 5.
  if (walked != *declared) {
    corvel::logging::warn(kLog, "The page tree holds " + std::to_string(walked) +
                                    " pages, but /Root/Pages/Count says " +
                                    std::to_string(*declared) + "; using " +
                                    std::to_string(walked));
  }
  return walked;
}

corvel::Result<std::uint64_t> walked_page_count(corvel::cos::Document& doc) {
  return visit_every_page(doc, nullptr);
}

corvel::Result<std::uint32_t> range_page_count(std::uint64_t pages) {
  // Checked before the cast, which would wrap 4294967296 pages to 0; 4294967295 still passes.
  if (pages > std::numeric_limits<std::uint32_t>::max()) {
    return corvel::Error::io(corvel::ErrorKind::InvalidData,
                             "A document of " + std::to_string(pages) + " pages is too large");
  }
  return static_cast<std::uint32_t>(pages);
}

}  // namespace ops
