#pragma once
// Crop and centre marks of an imposed sheet face: short lines outside an
// area that continue every cut line of the cells, and, with centre marks,
// a registration target beside the middle of every row and column. No
// mark reaches into a cut block of the face: a line is cut short at the
// block, a target that would reach in is left out.

#include <span>
#include <string>

#include "cos/objects/name.h"
#include "errors/result.h"
#include "imposition/mark_clearance.h"
#include "pdf/geometry/rectangle.h"
#include "steps/impose_values.h"

namespace ops {

// Writes the marks of `cells` around `area` into `out`, clear of the
// blocks of `clearance`. Nothing at all when cropMarks is off. The colour
// is full black on the black plate, or full tint of the colour space that
// the page's resources hold under `color_space` when that is not empty. A number that cannot be written
// (not finite, beyond single precision) is an invalid-input error; what
// was written before stays in `out`.
[[nodiscard]] corvel::Result<void> write_crop_marks(std::span<const corvel::pdf::Rectangle> cells,
                                                    const CropMarkValues& settings,
                                                    const corvel::pdf::Rectangle& area,
                                                    const MarkClearance& clearance,
                                                    const corvel::cos::Name& color_space,
                                                    std::string& out);

}  // namespace ops
