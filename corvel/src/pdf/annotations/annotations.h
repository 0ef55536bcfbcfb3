#pragma once
// A page's annotations as records that keep each rectangle apart from its
// dictionary and mark form fields, for whatever re-places a page; and the
// references of a document's form fields that give that mark.

#include <set>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/geometry/rectangle.h"
#include "errors/result.h"

namespace corvel::pdf {

using FieldIds = std::set<cos::Id>;

// Adds the Id of every reference among `elements` (a /Fields array) to `fields`.
void collect_field_ids(const cos::Array& elements, FieldIds& fields);

// The annotations of a page's /Annots value (a reference is followed), in
// order. Elements that are not dictionaries are passed over; a /Rect that
// is not a rectangle gives no rect. A record is a form field when its
// element was a reference listed in `fields`. A failing fetch is the error.
Result<std::vector<AnnotationRecord>> read_annotations(const cos::Document& doc, cos::Object annots,
                                                       const FieldIds& fields);

}  // namespace corvel::pdf
