#pragma once
// Changing a page by a matrix: the content is drawn through the matrix and
// clipped to the page's old visible box by a new stream in front of it,
// and everything else given in page coordinates moves with it (the bleed,
// art and trim boxes, the matrices of the page's patterns, its annotations;
// the crop and media boxes on request). Objects the page shares with other
// pages follow the rules of ScopedMapping, so every page ends up mapped by
// its own matrix once within one update scope.

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/geometry/matrix.h"
#include "pdf/pages/ancestor_stack.h"
#include "pdf/transform/turned_fields.h"
#include "errors/result.h"

namespace corvel::pdf {

// Prefixes the content with "T cm" and "V re W n" (V the visible box
// before the change) and maps the /BleedBox, /ArtBox and /TrimBox, the
// /Matrix of every pattern of the page's resources (an inherited
// /Resources is first copied onto the page) and the /Rect and appearance
// of every annotation. A matrix that keeps no side upright (a turn by
// another angle than a quarter) turns each annotation as turn_annotation
// says, cut to V; those of which V showed nothing are left out of /Annots,
// with a popup whose parent goes. On such a page the widgets of the form
// are drawn into the content instead (draw_turned_fields). A /CropBox and /MediaBox stay. The page is the
// last stack entry, changed in place; writing it back is the caller's.
// A box that is no rectangle is no box: it goes (the /MediaBox, which no
// page may lack, is refused instead). The first error ends it: a
// /MediaBox or pattern /Matrix present but unusable,
// a matrix or visible box that cannot be written (checked before anything
// changes), a missing MediaBox.
Result<void> transform_page(cos::Document& doc, AncestorStack& stack, const Matrix& matrix);
// The same, for one of many pages an edit turns: `form` reads the
// document's form once for them all (draw_turned_fields).
Result<void> transform_page(cos::Document& doc, AncestorStack& stack, const Matrix& matrix,
                            TurnedForm& form);

// Maps the /CropBox and /MediaBox (an inherited one is copied onto the
// page first); a box the page does not have stays absent.
Result<void> mutate_crop_and_media_box(cos::Document& doc, AncestorStack& stack,
                                       const Matrix& matrix);

// Marks what a transform of this page would reach (its boxes, its
// patterns, its annotations and their appearances, inherited ones included)
// as held by a page that keeps the identity matrix, so that pages the step
// does transform map copies of what they share with it. Nothing changes;
// objects that cannot be read are passed over. Call it for every page the
// step leaves alone before the first transform of the step.
void hold_page_objects(cos::Document& doc, const AncestorStack& stack);

// Puts `matrix` after the /Matrix of every entry of a pattern dictionary
// (a pattern without one gets `matrix`); anything but a dictionary is left
// alone. A /Matrix that is present but not a matrix is the error.
Result<void> mutate_each_matrix(cos::Document& doc, cos::Object& patterns, const Matrix& matrix);

}  // namespace corvel::pdf
