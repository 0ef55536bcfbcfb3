#pragma once
// Form fields on a page turned by an angle that is no quarter turn. Readers
// fit a widget's appearance upright into its /Rect, and many redraw a
// field from its value (always where the form says /NeedAppearances, and
// wherever a widget has no appearance), so no widget can stay a widget
// there and show turned. Such a page draws its fields into its content
// instead, turned with it, as a flattened page does; the form keeps its
// fields and values, and pages that are not turned keep their widgets.

#include <memory>

#include "cos/document/document.h"
#include "errors/result.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/ancestor_stack.h"

namespace corvel::pdf {

// Takes every widget of the document's form (reached from /AcroForm
// /Fields) out of the page's /Annots, which becomes a direct array of the
// rest, and draws those that are shown into the page, through `matrix`
// and within `visible` (the page's visible box before the turn): one new
// form, drawn after the page's content, whose own state is kept apart by
// "q" before the content and "Q" after it. A widget is shown unless it is
// flagged hidden, invisible or not to be viewed; it is drawn by its normal
// appearance in its /AS state, or, for a text or choice field where the
// form asks readers to make appearances or the widget has none, by an
// appearance made from its value (value_appearance). A widget with
// nothing to draw is taken out all the same. The widgets, their fields and
// their stored appearances stay as they are. A page without form widgets
// is left alone. The page is the last stack entry, changed in place.
//
// `form` holds what the pages read of the document's form: one for all the
// pages an edit turns, so that the form is read once however many pages
// have widgets. The edit must leave the form itself as it is meanwhile.
class TurnedForm;
Result<void> draw_turned_fields(cos::Document& doc, AncestorStack& stack, const Matrix& matrix,
                                const Rectangle& visible, TurnedForm& form);

// The document's form as the turned pages of one edit read it, at the
// first widget met.
class TurnedForm {
 public:
  TurnedForm();
  ~TurnedForm();
  TurnedForm(const TurnedForm&) = delete;
  TurnedForm& operator=(const TurnedForm&) = delete;

 private:
  friend Result<void> draw_turned_fields(cos::Document&, AncestorStack&, const Matrix&,
                                         const Rectangle&, TurnedForm&);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvel::pdf
