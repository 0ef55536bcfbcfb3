#pragma once
// Pages as Form XObjects for the imposing steps: every page of every input
// becomes one form in a new output document, and for each page a cell says
// how to draw it, what it measures, which source pages and cut blocks it
// carries, and which of its annotations stay annotations. Annotations that
// print are drawn into the cell through their appearance.

#include <cstddef>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "imposition/placed_item.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

struct XObjectPages {
  corvel::cos::Document doc;      // one placeholder page; named as the first input
  std::vector<PlacedItem> cells;  // per input, per page, in order
};

// Imports every page of every input into one new document. Errors:
// "encrypted", "No manifest for page i" for a page without a manifest
// entry, the import's and the matrix writer's errors.
corvel::Result<XObjectPages> pages_to_xobjects(std::vector<InputDoc> docs,
                                               const ProgressFn& progress);

// Visibility expressions nest a few levels in real files; deeper ones are
// hostile and count as not visible.
inline constexpr std::size_t kMaxVisibilityDepth = 32;

// Whether the optional-content visibility expression (/VE) holds with the
// groups in `on` switched on.
bool is_oc_visible(const corvel::cos::Array& expression, const std::vector<corvel::cos::Id>& on);

}  // namespace ops
