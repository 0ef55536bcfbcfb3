/*
 * Makes empty cells and moves cells, keeping the matrix, boxes, annotation rectangles and cut
 * blocks in step. move_to_box shifts through concat_matrix, which leaves form_box alone because
 * that box lies in the space before the matrix.
 */
#include "imposition/placed_item.h"

#include <utility>

#include "manifest/cut_blocks.h"

namespace ops {

PlacedItem PlacedItem::blank(const PlacedPage& page) {
  PlacedItem cell;
  cell.name = corvel::cos::Name::from_bytes("blank");
  cell.page.xobject = page.xobject;
  cell.page.cell_box = page.cell_box;
  cell.page.trim_box = page.trim_box;
  cell.page.form_box = page.form_box;
  const Rectangle trim = Rectangle::from_corners(page.trim_box.x0, page.trim_box.y0,
                                                 page.trim_box.x1, page.trim_box.y1);
  cell.cut_blocks.push_back(
      CutBlock{{trim.width(), trim.height()}, BlockTrf{1, 0, 0, 1, trim.x0, trim.y0}});
  return cell;
}

void PlacedItem::concat_matrix(const Matrix& m) {
  matrix = Matrix::concat(m, matrix);
  page.cell_box = page.cell_box.transform(m);
  page.trim_box = page.trim_box.transform(m);
  for (PlacedAnnotation& annotation : page.annotations) {
    if (annotation.rect) annotation.rect = annotation.rect->transform(m);
  }
  for (CutBlock& block : cut_blocks) block.trf = Matrix::concat(m, block.trf);
}

void PlacedItem::move_to_box(const Rectangle& box) {
  const double tx = page.cell_box.x0 - box.x0;
  const double ty = page.cell_box.y0 - box.y0;
  const Rectangle moved{box.x0 + tx, box.y0 + ty, box.x1 + tx, box.y1 + ty};
  concat_matrix(Matrix{1, 0, 0, 1, tx, ty});
  // Set last, because concat_matrix has already shifted the old boxes. With the old corner at (0,
  // 0), a box from (10, 10) to (90, 190) shifts the content by (-10, -10) and becomes (0, 0) to
  // (80, 180).
  page.cell_box = moved;
  page.trim_box = moved;
}

}  // namespace ops
