#include "marks/marked_pages.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "runner/parserange.h"

namespace ops {

corvel::Result<std::vector<std::uint64_t>> select_page_indexes(std::string_view range,
                                                               std::uint64_t page_count) {
  const auto pages = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(page_count, std::numeric_limits<std::uint32_t>::max()));
  auto entries = parse_page_range(range, pages);
  if (!entries) {
    std::string text = entries.error().display();
    // The display ends every line with a line feed; the error report adds its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return corvel::Error::io(corvel::ErrorKind::InvalidInput, std::move(text));
  }
  std::vector<std::uint64_t> wanted;
  for (const PageSpec& entry : *entries) {
    if (!entry.is_blank() && entry.page >= 0)
      wanted.push_back(static_cast<std::uint64_t>(entry.page));
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  return wanted;
}

corvel::Result<std::vector<corvel::pdf::PageEntry>> select_marked_pages(corvel::cos::Document& doc,
                                                                        std::string_view range) {
  auto count = corvel::pdf::page_count(doc);
  if (!count) return std::move(count).error();
  auto wanted = select_page_indexes(range, *count);
  if (!wanted) return std::move(wanted).error();
  return corvel::pdf::get_pages(doc, std::move(*wanted));
}

}  // namespace ops
