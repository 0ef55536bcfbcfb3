#pragma once
// Overlays: the pages of a second document drawn over the pages of a
// document, one overlay page per page, at one of nine positions on the
// page as it is shown, with a blend mode and an opacity.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "files/save_files.h"
#include "pdf/copy/page_progress.h"
#include "manifest/manifest.h"
#include "steps/mark_values.h"

namespace ops {

// "Normal", "Multiply", ... "Exclusion": the PDF name of a blend mode.
std::string_view blend_mode_name(BlendMode mode);

// The range that repeats `base_pages` pages to `overlay_pages` pages ("2*all",
// "2*all, (1-1)"); empty when nothing is to be repeated (no base pages, or
// at least as many base pages as overlay pages).
std::string overlay_repeat_range(std::uint64_t base_pages, std::uint64_t overlay_pages);

// Draws overlay page i mod M over page i of `doc` (M the overlay's page
// count; without "repeat" pages from M on stay as they are) and appends
// the overlay page's source pages to the page's manifest entry. The base
// is expected to be repeated already. Refuses an encrypted base or
// overlay; an overlay without pages leaves the document as it is.
corvel::Result<void> overlay_pages(corvel::cos::Document& doc, std::vector<ManifestPage>& manifest,
                                   const OverlayValues& values, corvel::cos::Document& overlay,
                                   const std::vector<ManifestPage>& overlay_manifest,
                                   const corvel::RandomName& random_name,
                                   const corvel::pdf::PageProgress& progress);

// The Overlay step: `input` repeated as "repeat" asks, then overlay_pages
// with the pages of `extra`.
corvel::Result<InputDoc> overlay_document(InputDoc input, const OverlayValues& values,
                                          InputDoc& extra, const corvel::RandomName& random_name,
                                          const ProgressFn& progress);

}  // namespace ops
