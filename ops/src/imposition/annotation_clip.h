#pragma once
// Nothing of a page prints outside the area its content is clipped to on a
// sheet, its annotations included: an annotation is cut to that clip, or
// left out where nothing of it shows, and a popup goes with its parent.
//
// Readers fit an appearance's box onto the annotation's /Rect, so a /Rect
// cut alone would squeeze the appearance. A cut annotation gets, for each
// appearance stream, a new form whose /BBox is the cut rectangle (with the
// identity /Matrix, so readers place it as it stands) and which draws the
// old appearance as readers would have fitted it into the old /Rect: the
// new form's /BBox clips it. The annotation stays an annotation.
//
// An annotation without an appearance stream (a link, a popup, a field
// whose appearance readers make) has its /Rect cut alone: what readers
// make for it then stays inside the clip too.

#include <span>
#include <vector>

#include "cos/document/document.h"
#include "imposition/placed_item.h"
#include "pdf/annotations/clip_reach.h"
#include "pdf/geometry/rectangle.h"

namespace ops {

using corvel::pdf::ClipReach;
using corvel::pdf::kClipNoise;
using corvel::pdf::reach_of;

// Which of a face's annotations are written: not one whose rectangle lies
// wholly outside its clip (`clips`, one per annotation), nor a popup whose
// /Parent is not among those written. A /Popup entry naming a popup that
// is left out here is removed.
std::vector<bool> shown_annotations(std::span<PlacedAnnotation> annotations,
                                    std::span<const Rectangle> clips);

// Cuts an annotation that reaches across `clip` to it, giving it new
// appearance forms (stored in `doc`) as the header says. One that lies
// inside, or has no rectangle, is left as it is.
void cut_annotation(corvel::cos::Document& doc, PlacedAnnotation& annotation,
                    const Rectangle& clip);

}  // namespace ops
