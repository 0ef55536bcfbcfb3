#pragma once
// The registration colour: a Separation over the colourant "All", which
// paints on every plate, so printer's marks show on every separation; the
// rule that enters a resource under a name free of clashes; and the
// registration target (a cross in a circle) that marks the middle of a cut
// line or a colour bar.

#include <string>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"

namespace ops {

// [/Separation /All /DeviceGray ref] with ref a new PostScript calculator
// function "{ neg 1 add }" (tint t paints gray 1 - t) stored in `doc`. The
// array itself is not stored. Every call stores a new function.
corvel::cos::Array make_registration_color_space(corvel::cos::Document& doc);

// Enters `value` into a resource sub-dictionary and returns the key it is
// found under: the key of an equal value already there, else `base`, else
// the first free name of `base` followed by 2, 3, ...
corvel::cos::Name insert_unique_resource(corvel::cos::Dictionary& dict,
                                         const corvel::cos::Name& base, corvel::cos::Object value);

// Strokes a vertical and a horizontal line of length 2s through (x, y) and
// a circle of radius 2s/3 around it, in the colour and width already set.
// A number that cannot be written is an invalid-input error; what was
// written before stays in `out`.
[[nodiscard]] corvel::Result<void> draw_registration_target(std::string& out, float x, float y,
                                                            float s);

}  // namespace ops
