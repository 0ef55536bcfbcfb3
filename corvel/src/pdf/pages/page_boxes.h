#pragma once
// Page geometry from a page's ancestor stack: its rotation, its visible
// box (the CropBox clipped to the MediaBox), the matrix that turns the page
// as it is shown and moves the shown area to the origin, the boxes as they
// are shown, and the placement of a block at a margin of the shown page.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/lookup/resolver.h"
#include "cos/document/document.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// The visible box and the TrimBox (when the page has a usable one), both in
// shown space.
struct PageBoxes {
  Rectangle visible;
  std::optional<Rectangle> trim;
  friend bool operator==(const PageBoxes&, const PageBoxes&) = default;
};

// Quarter turns are brought into 0 ... 270 (-90 is 270, 450 is 90); any
// other angle is kept as it is. Not a finite number: 0.
double normalize_rotation(double degrees);

// The nearest /Rotate, page first (a null is none), normalised; 0 when
// there is none or it is not a number. Never fails.
double page_rotation(const cos::Resolver& resolver, const AncestorStack& stack);

// The CropBox clipped to the MediaBox (both inherited). A missing or
// malformed CropBox is ignored, and so, with a warning, is one that lies
// wholly outside the MediaBox; a missing or malformed MediaBox is the
// error.
Result<Rectangle> visible_box(const cos::Resolver& resolver, const AncestorStack& stack);

// A TrimBox as readers take it: as far as it lies within the visible box;
// none where the two do not overlap (the page is then cut as it shows).
std::optional<Rectangle> trim_within(const Rectangle& trim, const Rectangle& visible);

Result<Matrix> page_matrix(const cos::Resolver& resolver, const AncestorStack& stack);
Result<PageBoxes> page_boxes(const cos::Resolver& resolver, const AncestorStack& stack);

// Where a block of `width` × `height` goes on the shown page, mapped back
// into page space: at `margin` from the top or bottom edge and, by
// `alignment`, from the left (0), centred (1) or from the right (2), its
// origin `drop` below its top edge.
Result<Matrix> block_placement_matrix(const cos::Resolver& resolver, double width, double height,
                                      bool top, std::uint8_t alignment, double margin,
                                      double drop, const AncestorStack& stack);

// page_boxes of every page, in page order.
Result<std::vector<PageBoxes>> get_all_page_boxes(cos::Document& doc);

}  // namespace corvel::pdf
