/*
 * Turns a page's index in a document into the file and page number that messages show. The
 * constructor flattens the manifest into parallel per-page tables once, so later lookups don't
 * need the manifest. place() consults them only when several files are involved, source_place()
 * does so regardless, and name() rewrites errors through place().
 */
#include "documents/page_origins.h"

#include <unordered_map>
#include <utility>

#include "pdf/pages/page_fault.h"
#include "text/path_display.h"
#include "steps/step_error.h"

namespace ops {
namespace {

const SourcePage* first_source(const ManifestPage& page) {
  return page.source_pages.empty() ? nullptr : &page.source_pages.front();
}

// Whether the pages show pages of more than one file.
bool from_several_files(const std::vector<ManifestPage>& manifest) {
  // Every source of every page is compared with the first path met, so one page showing two files
  // is enough, and blank pages have no say.
  const std::string* first = nullptr;
  for (const ManifestPage& page : manifest) {
    for (const SourcePage& source : page.source_pages) {
      if (first == nullptr) {
        first = &source.file_path;
      } else if (source.file_path != *first) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

PageOrigins::PageOrigins(const InputDoc& input)
    : file_(input.doc.path()), several_files_(from_several_files(input.manifest)) {
  std::unordered_map<std::string, std::uint32_t> known;
  file_of_page_.reserve(input.manifest.size());
  number_of_page_.reserve(input.manifest.size());
  for (const ManifestPage& page : input.manifest) {
    const SourcePage* source = first_source(page);
    if (source == nullptr) {
      // Both tables grow for blank pages too, which keeps them aligned with page indexes. The file
      // entry is a mere filler, and files_ may even be empty, so the number must be checked before
      // it is used.
      file_of_page_.push_back(0);
      number_of_page_.push_back(0);
      continue;
    }
    // The size before the push is the index a new path will get: paths a, b, a yield 0, 1, 0.
    auto [at, added] = known.try_emplace(source->file_path,
                                         static_cast<std::uint32_t>(files_.size()));
    if (added) files_.push_back(source->file_path);
    file_of_page_.push_back(at->second);
    number_of_page_.push_back(source->page_number);
  }
}

PageOrigins::Place PageOrigins::place(std::optional<std::uint64_t> index) const {
  if (several_files_) return source_place(index);
  return {file_, index};
}

PageOrigins::Place PageOrigins::source_place(std::optional<std::uint64_t> index) const {
  if (index && *index < number_of_page_.size()) {
    const auto k = static_cast<std::size_t>(*index);
    if (number_of_page_[k] > 0) {
      return {std::filesystem::path(files_[file_of_page_[k]]), number_of_page_[k] - 1U};
    }
  }
  return {file_, index};
}

corvel::Error PageOrigins::name(corvel::Error error) const {
  // An error that already names a file keeps its page label.
  if (several_files_ && !error.names_file()) {
    if (std::optional<std::uint64_t> page = error.named_page()) {
      const Place origin = place(*page);
      error.rename_page(corvel::path_display(origin.file) + ": " +
                        corvel::pdf::page_label(origin.page.value_or(*page)));
    }
  }
  return in_file(std::move(error), file_);
}

}  // namespace ops
