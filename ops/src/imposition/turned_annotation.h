#pragma once
// An annotation that stays an annotation on the cell of a turned page.
// The cell shows the page turned, and the annotation's /Rect is turned
// with it; a reader fits an appearance into the /Rect as the appearance
// stands, so an appearance left as it was comes out squeezed and upright
// where the page showed it turned. Its appearances turn with the page,
// and so does the rotation (/MK /R) from which readers make the
// appearances of fields that have none or must make them anew.

#include <set>

#include "cos/document/document.h"
#include "cos/objects/object.h"

namespace ops {

// Turns the annotation by `degrees` clockwise (a multiple of 90, as a
// page's /Rotate turns it): the /Matrix of every appearance stream of its
// /AP (/N, /R, /D, each a stream or a dictionary of states) that is not in
// `turned`, each added there, and a widget's /MK /R. Streams that cannot be read
// are left as they are.
void turn_annotation(corvel::cos::Document& doc, corvel::cos::Dictionary& annotation, int degrees,
                     std::set<corvel::cos::Id>& turned);

// The clockwise quarter turn of a page matrix's linear part: 0, 90, 180 or
// 270, or -1 when it is no quarter turn.
int quarter_turn_of(double a, double b, double c, double d);

}  // namespace ops
