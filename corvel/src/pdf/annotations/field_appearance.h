#pragma once
// A text or choice field's look made from its value, for a widget whose
// appearance readers would otherwise draw themselves (the form asks them
// to with /NeedAppearances, or the widget has none): its value set in the
// font and size of its default appearance (/DA, the form's /DR supplying
// the font), one line centred vertically, beginning one unit from the left
// edge; a list box shows the rows around its selection, that row on a grey
// band. The text replaces what the stored appearance held between
// "/Tx BMC" and "EMC", the rest of it staying; a font size of 0 (fit
// to the box) is drawn at 11, as are sizes outside 1 to 1000. The value is
// written in Windows code page 1252 for a font in WinAnsiEncoding and in
// printable ASCII for any other, '?' standing for what it lacks. Alignment
// (/Q) and line breaks are not applied, so every value reads as one line
// from the left: the same look as qpdf --generate-appearances makes.

#include <optional>

#include "cos/document/document.h"
#include "cos/objects/object.h"

namespace corvel::pdf {

// The field's entry `key` (a reference followed), from the widget or the
// nearest field up its /Parent chain that has it; none when no node has it
// or it cannot be fetched.
std::optional<cos::Object> inherited_field_entry(const cos::Document& doc,
                                                 const cos::Dictionary& widget,
                                                 std::string_view key);

// Whether the widget belongs to a text (/Tx) or choice (/Ch) field.
bool holds_text_value(const cos::Document& doc, const cos::Dictionary& widget);

// A new appearance stream, stored in `doc`, drawing the value of the
// widget's text or choice field (`form` is the document's /AcroForm, for
// its /DA and /DR). The stored normal appearance (a stream) gives its
// /BBox, /Matrix, /Resources and content around the value; without one the
// box is the size of /Rect. None when the widget is of no such field, has
// neither a usable /BBox nor a /Rect, or puts the text where page content
// cannot say (beyond ±2147483647). Nothing stored is changed.
std::optional<cos::Id> value_appearance(cos::Document& doc, const cos::Dictionary& widget,
                                        const cos::Dictionary& form);

}  // namespace corvel::pdf
