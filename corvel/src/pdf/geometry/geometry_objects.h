#pragma once
// The geometry values of the page model as PDF objects.

#include <optional>
#include <string_view>

#include "cos/objects/object.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"

namespace corvel::pdf {

// [smaller x, smaller y, larger x, larger y]; a coordinate that is not a
// number gives way to the other.
cos::Object rectangle_object(const Rectangle& rect);
// [a b c d e f].
cos::Object matrix_object(const Matrix& matrix);
// The record's dictionary, its rectangle (when it has one) stored under
// /Rect.
cos::Object annotation_object(AnnotationRecord record);
// Plain insertion of the rectangle as [smaller x, smaller y, larger x,
// larger y]; returns the replaced value.
std::optional<cos::Object> set_rectangle(cos::Dictionary& dict, std::string_view key,
                                         const Rectangle& rect);

}  // namespace corvel::pdf
