#pragma once
// An annotation's /P names the page that holds it. Steps that rebuild the
// page tree store every page under a new number, so the annotations they
// carry over must be pointed at their new pages, or viewers that follow /P
// (to find the page of a screen or a widget annotation) draw nothing.

#include <set>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// Sets /P to `page` in every annotation of the page's /Annots that has a
// /P and is not in `done`; the references handled are added to `done`, so
// an annotation that several pages share names the first of them. An
// annotation written directly into /Annots is changed there: the page
// dictionary, or the /Annots array object when it is one of its own (and
// that array then counts as done). A fetch that fails is the error.
Result<void> point_annotations_at(cos::Document& doc, cos::Id page, std::set<cos::Id>& done);

}  // namespace corvel::pdf
