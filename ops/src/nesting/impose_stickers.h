#pragma once
// The nested sheet writer: every input page becomes one Form XObject, and
// every placed sticker a drawing of its page's form, turned and moved so
// that the page's picture lands where its outline was placed.

#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "nesting/nest_sheet.h"
#include "nesting/sticker_shapes.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "steps/nest_values.h"

namespace ops {

// The page of one nest: its size in points, the margins of the frame the
// nest was made in, and whether it is shown turned (/Rotate 90).
struct NestedSheetFrame {
  double width = 0;
  double height = 0;
  double left = 0;  // frame margins
  double bottom = 0;
  bool turned = false;
  // Subtracted from every placement's y: a roll starts at its lowest sticker.
  std::int32_t lift = 0;
};

NestedSheetFrame nested_sheet_frame(const NestValues& values, const NestRecord& nest);

// Where a sticker's page goes: the page box `page_box` (lower-left at the
// origin) turned by the variant's raster angle less its quarter turn, its
// raster origin put where the outline's offset point was placed.
corvel::pdf::Matrix placement_matrix(const corvel::pdf::Rectangle& page_box,
                                     const ShapeVariant& variant, const Placement& placement,
                                     double pixels_per_point, const NestedSheetFrame& frame);

// One document of nested sheets, one page per nest in order, with its
// manifest (no cut blocks, page numbers from 0). Fails with "Empty nests
// passed to impose_stickers()" for no nests, and when a placed sticker's
// page has no input page.
corvel::Result<InputDoc> impose_stickers(std::vector<InputDoc> docs, const NestValues& values,
                                         const StickerShapes& shapes,
                                         const std::vector<NestRecord>& nests,
                                         const ProgressFn& progress);

}  // namespace ops
