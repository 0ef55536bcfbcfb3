#pragma once
// Moving one annotation with its page: its rectangle and its normal
// appearance are mapped by the page's matrix.

#include <string_view>

#include "cos/objects/object.h"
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

}  // namespace corvel::pdf
