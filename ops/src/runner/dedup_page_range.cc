#include "runner/dedup_page_range.h"

#include <algorithm>

#include "runner/every_page.h"
#include "runner/step_error.h"

namespace ops {

std::vector<std::uint64_t> dedup_page_range(std::vector<PageSpec> entries) {
  std::vector<std::uint64_t> pages;
  pages.reserve(entries.size());
  for (const PageSpec& entry : entries) {
    if (entry.is_blank() || entry.page < 0) continue;
    pages.push_back(static_cast<std::uint64_t>(entry.page));
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

corvel::Error page_range_error(const PageRangeError& error) {
  std::string text = error.display();
  // The display ends every line with a line feed; the error report adds its own.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // "I'm confused here:" keeps its words; the program's own range limits
  // (a group of 0, a number or a list too large) name their step.
  if (error.message != kRangeConfused) return step_refusal(std::move(text));
  return corvel::Error::io(corvel::ErrorKind::InvalidInput, std::move(text));
}

corvel::Result<std::vector<corvel::pdf::PageEntry>> select_pages(corvel::cos::Document& doc,
                                                                 std::string_view range) {
  auto walked = walked_page_count(doc);
  if (!walked) return std::move(walked).error();
  auto count = range_page_count(*walked);
  if (!count) return std::move(count).error();
  auto entries = parse_page_range(range, *count);
  if (!entries) return page_range_error(entries.error());
  return corvel::pdf::get_pages(doc, dedup_page_range(std::move(*entries)));
}

}  // namespace ops
