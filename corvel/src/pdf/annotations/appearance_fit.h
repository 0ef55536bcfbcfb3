#pragma once
// How readers fit an annotation's appearance stream onto its rectangle:
// the stream's /BBox, mapped by its /Matrix, is scaled and moved onto the
// annotation's /Rect. Whoever draws an appearance in place of a reader,
// or gives an annotation a new rectangle, needs the same fit.

#include <optional>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace corvel::pdf {

// The appearance's /BBox mapped by its /Matrix (the identity when it has
// none or one that is not a matrix): where it draws before it is fitted.
// None when `appearance` (a reference is followed) is not a stream or has
// no /BBox that is a rectangle.
std::optional<Rectangle> appearance_box(const cos::Document& doc, const cos::Object& appearance);

// The matrix that, applied after the appearance's own /Matrix, fits its
// box onto `rect`. An axis along which either has no extent is not
// scaled; without a box or a rectangle the appearance's origin is put at
// the rectangle's lower-left corner (the origin without one).
Matrix appearance_placement(const cos::Document& doc, const cos::Object& appearance,
                            const std::optional<Rectangle>& rect);

// An appearance stream may leave out /Type, /Subtype and /BBox where a
// Form XObject may not; drawn with Do, a stream without /Subtype /Form is
// skipped by readers. Fills them in (a missing /BBox as the size of
// `rect` at the origin, where the placement puts an appearance without
// one). False when object `id` is not a stream, which cannot be drawn.
bool complete_appearance_form(cos::Document& doc, cos::Id id, const std::optional<Rectangle>& rect);

// A new form, stored in `doc`, that draws the appearance stream `old` as
// readers fit it onto `rect` (completed as above), then maps it by `after`,
// clipped to `clip` (given in the coordinates before `after`) when there
// is one. Its /BBox is `box` and its /Matrix the identity, so on an
// annotation whose /Rect is `box` readers place it as it stands, and the
// /BBox clips it there. None when `old` is not a stream or a number
// cannot be written.
std::optional<cos::Id> redrawn_appearance(cos::Document& doc, cos::Id old, const Rectangle& rect,
                                          const Rectangle& box,
                                          const Matrix& after = Matrix::identity(),
                                          const std::optional<Rectangle>& clip = std::nullopt);

}  // namespace corvel::pdf
