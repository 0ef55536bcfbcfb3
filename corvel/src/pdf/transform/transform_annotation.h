#pragma once
// Moving one annotation with its page: its rectangle and its normal
// appearance are mapped by the page's matrix.

#include <string_view>

#include "cos/objects/object.h"
#include "pdf/annotations/clip_reach.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/transform/scoped_mapping.h"
#include "errors/result.h"

namespace corvel::pdf {

// Maps /Rect (the bounding box of the mapped corners) and puts the
// matrix after the /Matrix of every normal appearance stream (/AP /N, or
// each state of it); a missing or malformed /Matrix counts as the
// identity. An unreadable /Rect stays as it is. After both, an annotation
// without /OH records the height its rectangle had before its first move
// (0 without a /Rect). An appearance that refers to a missing object is
// null: it becomes null in the annotation, with a warning that names the
// annotation as `name` ("annotation 6 0 R"). Only a failure on the way to
// the appearance is an error. Shared objects follow the rules of
// ScopedMapping.
Result<void> transform_annotation(ScopedMapping& mapping, cos::Object& annotation,
                                  std::string_view name = "an annotation");

// Whether `matrix` keeps a rectangle's sides upright (a scale, a mirror or
// a quarter turn, moved): readers fit an appearance onto a /Rect by a
// scale and a move alone, so only such a matrix may go after an
// appearance's own /Matrix.
bool keeps_axes(const Matrix& matrix);

// Moves an annotation with a page turned by another angle, the page's
// visible box before the turn being `visible`. An annotation that lies
// wholly outside it is left as it is and Outside is returned: nothing of
// it shows, and the caller leaves it out. Otherwise its rectangle is cut
// to `visible` where it reaches past it, and /Rect becomes the bounding
// box of the cut rectangle turned; each appearance stream of /AP (/N, /R,
// /D, each a stream or a dictionary of states) is replaced by a new form
// that draws it turned, as readers fitted it into the old /Rect and cut
// as the rectangle is, whose box is the new /Rect, so that the readers'
// fit leaves it as it stands. An annotation without an appearance stream
// has its /Rect alone moved. One marked not to turn with its page
// (/F NoRotate) stays upright: it is moved so its upper-left corner goes
// where the turn takes that corner, and its appearances are only
// redrawn where it is cut. /OH is recorded as by transform_annotation;
// an annotation without a readable /Rect moves as transform_annotation
// moves it.
Result<ClipReach> turn_annotation(ScopedMapping& mapping, cos::Object& annotation,
                                  const Rectangle& visible, std::string_view name = "an annotation");

}  // namespace corvel::pdf
