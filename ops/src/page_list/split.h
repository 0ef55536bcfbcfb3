#pragma once
// The Split step: every document is cut into parts of a fixed number of
// pages, each a new document of its own with the manifest entries of its
// pages, named after the input and the page numbers it holds.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"

namespace ops {

// The parts of `chunk_size` pages, in page order, the last holding the
// rest; the manifest entries are copies that keep their page numbers, and
// each page keeps the label it showed (the part's /PageLabels, where the
// document has labels). Bookmarks and named destinations stay behind. A
// chunk size below 1 is the error "chunkSize must be at least 1"; an
// encrypted document "encrypted". A document without pages gives no part.
corvel::Result<std::vector<InputDoc>> split_document(InputDoc input, std::int32_t chunk_size,
                                                     const ProgressFn& progress);

// Names the parts after `input_name`: "<stem>-<first>-<last>.<ext>" beside
// it, the page numbers zero-padded to the digits of the total; a single
// part takes the input's name unchanged.
corvel::Result<void> split_part_names(const std::filesystem::path& input_name,
                                      std::vector<InputDoc>& parts);

// Copies of the entries at `indexes`, in that order; an index without an
// entry is the error "No manifest for page i".
corvel::Result<std::vector<ManifestPage>> pick_manifest_pages(
    const std::vector<ManifestPage>& manifest, const std::vector<std::int64_t>& indexes);

}  // namespace ops
