/*
 * Turns a page-range text into sorted, distinct page indexes, and those into page entries.
 * select_pages relies on the selected_page_indexes overload that counts the document's pages,
 * which passes the total to the overload that parses and deduplicates. A failure at any stage
 * returns at once.
 */
#include "selection/page_selection.h"

#include <algorithm>

#include "selection/every_page.h"
#include "steps/step_error.h"

namespace ops {

std::vector<std::uint64_t> dedup_page_range(std::vector<PageSpec> entries) {
  std::vector<std::uint64_t> pages;
  pages.reserve(entries.size());
  for (const PageSpec& entry : entries) {
    // A blank holds page 0 by default, so without this test it would select the first page; a
    // negative index would wrap to a huge one in the cast.
    if (entry.is_blank() || entry.page < 0) continue;
    pages.push_back(static_cast<std::uint64_t>(entry.page));
  }
  std::sort(pages.begin(), pages.end());
  // unique drops only adjacent repeats, hence the sort: "4, 1, 4" gives 3, 0, 3, then 0, 3, 3,
  // then 0, 3.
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

corvel::Result<std::uint32_t> range_page_total(corvel::cos::Document& doc) {
  auto walked = walked_page_count(doc);
  if (!walked) return std::move(walked).error();
  return range_page_count(*walked);
}

corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(std::string_view range,
                                                                 std::uint32_t page_total) {
  auto entries = parse_page_range(range, page_total);
  // The parser has its own error type, converted here.
  if (!entries) return page_range_error(entries.error());
  return dedup_page_range(std::move(*entries));
}

corvel::Result<std::vector<std::uint64_t>> selected_page_indexes(corvel::cos::Document& doc,
                                                                 std::string_view range) {
  auto total = range_page_total(doc);
  if (!total) return std::move(total).error();
  return selected_page_indexes(range, *total);
}

corvel::Result<std::vector<corvel::pdf::PageEntry>> select_pages(corvel::cos::Document& doc,
                                                                 std::string_view range) {
  auto pages = selected_page_indexes(doc, range);
  if (!pages) return std::move(pages).error();
  // The list may be empty without an error: "0" yields only a blank.
  return corvel::pdf::get_pages(doc, std::move(*pages));
}

}  // namespace ops
