#pragma once
// The imposition cell: one page ready to be put on a press sheet. What to
// draw, the boxes that the layout measures in the cell's own space, the
// annotations that stay interactive, and the manifest data (source pages,
// cut blocks) that travels with it. Copies are deep; a copy still draws
// the same Form XObject.

#include <optional>
#include <string>
#include <vector>

#include "cos/objects/object.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "manifest/manifest.h"

namespace ops {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

// An annotation of a placed page, its rectangle in the cell's space. The
// page model's import hands them out; the cell carries them unchanged.
using PlacedAnnotation = corvel::pdf::AnnotationRecord;

// The imported page a cell shows.
struct PlacedPage {
  std::vector<PlacedAnnotation> annotations;
  corvel::cos::Id xobject;
  // The page's visible box as displayed, lower-left corner at the origin:
  // the room the cell takes in a layout.
  Rectangle cell_box;
  // The page's trim box in the same space (the visible box without one).
  Rectangle trim_box;
  // The page's visible box in the space its form is drawn in, before the
  // cell's matrix: the form's /BBox clips its content there, and its
  // annotations are cut to it. Moving the cell does not change it. None
  // for a cell that draws no imported page.
  std::optional<Rectangle> form_box;
};

struct PlacedItem {
  // Operators that draw the cell in its own space.
  std::string content;
  PlacedPage page;
  // The resource name under which a sheet refers to page.xobject.
  corvel::cos::Name name;
  // Further Form XObjects that `content` draws, by resource name.
  corvel::cos::Dictionary resources;
  std::vector<SourcePage> sources;
  std::vector<CutBlock> cut_blocks;
  // Applied to the page's form before the sheet position.
  Matrix matrix;

  // A cell for an empty slot, shaped like `page`: it draws nothing, names
  // no source page and carries one cut block of the page's trim box.
  static PlacedItem blank(const PlacedPage& page);

  // Applies `m` after everything the cell already does: to its matrix, its
  // boxes (bounding boxes), its annotation rectangles and its cut blocks.
  void concat_matrix(const Matrix& m);

  // Makes `box` both the cell box and the trim box, keeping the cell box's
  // lower-left corner where it was: the content, annotations and cut
  // blocks move by the same translation.
  void move_to_box(const Rectangle& box);

  PlacedItem clone() const { return *this; }
};

}  // namespace ops
