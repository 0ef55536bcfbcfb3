#pragma once
// What the geometry steps (Rotate, Flip, Resize, Crop, Nudge) share: the
// selected pages readied for a transform; one walk that hands each selected
// page to a change, writes the page back and keeps the object cache small;
// and the cut blocks of a page moved with its content.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/ancestor_stack.h"
#include "manifest/manifest.h"
#include "selection/page_selection.h"

namespace ops {

// Readies a transform of the `selected` pages (ascending) of a document of
// `page_total` pages: whatever the pages left out share with them is held
// (corvel::pdf::hold_page_objects), so the selected pages map copies of it
// and the others keep what they show. Nothing to do when every page is
// selected. Unreadable objects are the transform's to report.
corvel::Result<void> hold_pages_left_out(corvel::cos::Document& doc,
                                         const std::vector<std::uint64_t>& selected,
                                         std::uint64_t page_total);

// selected_page_indexes for a step that transforms the pages it selects:
// what the other pages share with them is held first.
corvel::Result<std::vector<std::uint64_t>> pages_to_transform(corvel::cos::Document& doc,
                                                              std::string_view range);

// One page's change: the document, the page's 0-based index and its ancestor
// stack, the page's own dictionary last, to be changed in place.
using PageChange = std::function<corvel::Result<void>(corvel::cos::Document&, std::uint64_t,
                                                      corvel::pdf::AncestorStack&)>;

// Walks the tree once and runs `change` on each listed page in ascending
// order; then stores the page's own dictionary under its reference. The
// object cache is marked unused after the 10th, 30th, ... changed page and
// trimmed after the 20th, 40th, ..., so a long book never sits in memory
// whole. The first error ends the walk.
corvel::Result<void> change_pages(corvel::cos::Document& doc, std::vector<std::uint64_t> pages,
                                  const PageChange& change);

// change_pages for a step that may change the pages' size: each changed
// page's entry of `manifest` then gets the page's /MediaBox as it now is.
corvel::Result<void> change_pages(corvel::cos::Document& doc, std::vector<std::uint64_t> pages,
                                  std::vector<ManifestPage>& manifest, const PageChange& change);

// Moves the cut blocks of page `index` with its content, drawn through `t`
// and clipped to `drawn` (the visible box the page had before the change),
// and cuts them to the page's visible box as it now is
// (map_page_cut_blocks).
corvel::Result<void> move_cut_blocks(corvel::cos::Document& doc,
                                     const corvel::pdf::AncestorStack& stack,
                                     std::vector<ManifestPage>& manifest, std::uint64_t index,
                                     const corvel::pdf::Matrix& t,
                                     const corvel::pdf::Rectangle& drawn);

}  // namespace ops
