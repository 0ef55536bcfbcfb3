#pragma once
// Where the pages of a document came from, as its messages name them. The
// pages of a document read from one file are named by that file and their
// place in the document ("book.pdf: page 3"). A document whose pages come
// from several files (after a Merge, or pages inserted from a second file)
// names each page by the file it came from and its number there, as the
// manifest's source pages give them ("body.pdf: page 2"); a page that shows
// several pages is named by the first, and one that shows none (a blank
// page) by its place in the document.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/input_doc.h"
#include "errors/error.h"

namespace ops {

class PageOrigins {
 public:
  explicit PageOrigins(const InputDoc& input);

  // A file and a page of it (counted from 0), as a message names them.
  struct Place {
    std::filesystem::path file;
    std::optional<std::uint64_t> page;
  };
  // Page `index` (counted from 0) of the document, or the document alone.
  Place place(std::optional<std::uint64_t> index) const;

  // The page of its own file that page `index` shows, as its manifest's
  // first source page gives it, also where every page comes from one file
  // (a page moved by a Shuffle is named by its number in the file, not by
  // its place in the document); a page that shows none, or the document
  // alone, as place() names it.
  Place source_place(std::optional<std::uint64_t> index) const;

  // A number that tells apart the files the pages came from: the same for
  // every page of one file, 0 for every page of a document read from one.
  std::uint64_t file_number(std::uint64_t index) const {
    return index < file_of_page_.size() ? file_of_page_[static_cast<std::size_t>(index)] : 0;
  }

  // An error met in the document: the page it names, if any, becomes the
  // file and page it came from, and the file is named once (in_file).
  corvel::Error name(corvel::Error error) const;

 private:
  std::filesystem::path file_;
  // Whether the pages come from several files: only then does place() name
  // each by its file.
  bool several_files_ = false;
  // Each page's file (an index into files_) and its number there (from 1;
  // 0 for a page that shows none).
  std::vector<std::string> files_;
  std::vector<std::uint32_t> file_of_page_;
  std::vector<std::uint32_t> number_of_page_;
};

}  // namespace ops
