#pragma once
// Every page of one document as a Form XObject of another: the page's
// content in a form whose /BBox is the visible box and whose /Matrix turns
// the page as a viewer shows it with its lower-left corner at the origin,
// with the page's resources and everything they use copied over (shared
// ones once). The annotations travel beside the form, copied too, for the
// caller to put back where it draws the form.

#include <cstdint>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/copy/page_progress.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "errors/result.h"

namespace corvel::pdf {

struct XObjectPage {
  // The page's rotation matrix, also the form's /Matrix.
  Matrix matrix;
  // In /Annots order; each dictionary without /P and copied into the target.
  std::vector<AnnotationRecord> annotations;
  // The form in the target.
  cos::Id xobject;
  // The visible box mapped through `matrix`: what the form covers when it
  // is drawn as it is.
  Rectangle placed_box;
  // The TrimBox, clipped to the visible box, mapped the same way;
  // placed_box when there is no usable one or it lies beside the page.
  Rectangle placed_trim_box;
};

// The pages of `source`, in page order, as forms stored in `target`, after
// the source's document-level entries (copy_catalog_entries). `progress`
// hears each page's index before the page is converted. References to
// pages and page-tree nodes of the source read as null in the copies. The
// first error ends the import; what was stored in the target stays.
Result<std::vector<XObjectPage>> import_pages_as_xobjects(cos::Document& target,
                                                          cos::Document& source,
                                                          const PageProgress& progress);

// Deep copies, in order.
std::vector<XObjectPage> clone_xobject_pages(const std::vector<XObjectPage>& pages);

}  // namespace corvel::pdf
