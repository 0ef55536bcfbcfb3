#pragma once
// The boxes of one page as one value: its CropBox and MediaBox (inherited
// through the page tree), its own TrimBox, ArtBox and BleedBox, and the
// visible box, the MediaBox clipped by the CropBox. Steps size blank pages
// by them, place marks around them and copy them onto rebuilt pages.

#include <cstdint>
#include <optional>
#include <vector>

#include "cos/document/document.h"
#include "cos/lookup/resolver.h"
#include "errors/result.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/ancestor_stack.h"

namespace ops {

using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;

struct PageBoxes {
  std::optional<Rectangle> crop_box;   // inherited, as read (not clipped)
  std::optional<Rectangle> trim_box;   // the page's own
  std::optional<Rectangle> art_box;    // the page's own
  std::optional<Rectangle> bleed_box;  // the page's own
  // The MediaBox clipped by the CropBox; the MediaBox when the CropBox lies
  // wholly outside it.
  Rectangle visible_box;
  Rectangle media_box;  // inherited

  // Every box mapped through `m` (the bounding box of its mapped corners);
  // absent boxes stay absent.
  PageBoxes transform(const Matrix& m) const;

  bool operator==(const PageBoxes&) const = default;
};

// One page's boxes, its page matrix (turned by /Rotate, the visible box
// moved to the origin) and its /Rotate in 0 ... 359.
struct PageBoxesEntry {
  PageBoxes boxes;
  Matrix matrix;
  std::uint32_t rotation = 0;
};

// A missing or unreadable MediaBox is the error; the other boxes count as
// absent when missing or malformed.
corvel::Result<PageBoxes> read_page_boxes(const corvel::cos::Resolver& resolver,
                                          const corvel::pdf::AncestorStack& stack);

// The /Rotate a page shows, inherited, in whole degrees 0 ... 359 (-90 is
// 270); 0 when missing or not a number.
std::uint32_t page_rotation_degrees(const corvel::cos::Resolver& resolver,
                                    const corvel::pdf::AncestorStack& stack);

// The per-page function of a page walk that appends each page's entry.
corvel::Result<void> collect_page_boxes(std::vector<PageBoxesEntry>& out,
                                        const corvel::cos::Resolver& resolver,
                                        const corvel::pdf::AncestorStack& stack);

}  // namespace ops
