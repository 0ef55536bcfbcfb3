#include "pdf/pages/page_fault.h"

#include <string>
#include <utility>

#include "numbers/saturate.h"

namespace corvel::pdf {

std::string page_label(std::uint64_t index) {
  return "page " + std::to_string(saturating_add(index, std::uint64_t{1}));
}

Error in_page_entry(Error error, std::string_view key) {
  return std::move(error).context("/" + std::string(key));
}

Error in_page(Error error, std::uint64_t index) {
  // Only the context in_page_entry gives starts with "/"; once the page is
  // named it no longer does, so a page is never named twice.
  const std::string outermost = error.outermost();
  if (error.chain().size() < 2 || outermost.empty() || outermost.front() != '/') return error;
  return in_page_content(std::move(error), index);
}

Error in_page_content(Error error, std::uint64_t index) {
  if (error.is_for_step()) return error;
  error.name_page(page_label(index), index);
  return std::move(error).for_step();
}

}  // namespace corvel::pdf
