/*
 * Works out how a page is shown from the attributes in its ancestor stack. page_rotation and
 * visible_box feed page_matrix, which maps page space to shown space; page_boxes sends the boxes
 * through that matrix, and block_placement_matrix goes the other way with its inverse. A missing
 * MediaBox is an error passed up to the caller, while an unreadable rotation, CropBox or TrimBox
 * is treated as not there.
 */
#include "pdf/pages/page_boxes.h"

#include <cmath>
#include <string>

#include "cos/objects/number.h"
#include "logging/log.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_fault.h"
#include "pdf/pages/page_tree_limits.h"
#include "pdf/pages/page_walk.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kBoxesLog = "corvel::pdf";

std::string show(const Rectangle& r) {
  std::string out = "[";
  for (double v : {r.x0, r.y0, r.x1, r.y1}) {
    if (out.size() > 1) out += ' ';
    cos::format_number_display(v, out);
  }
  return out + "]";
}

}  // namespace

double normalize_rotation(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // An angle off the quarter turns is not reduced: 405 stays 405, while -450 leaves a remainder of
  // -90 and becomes 270.
  if (std::fmod(degrees, 90) != 0) return degrees;
  const double turned = std::fmod(degrees, 360);
  // + 0.0 turns a negative zero into zero.
  return (turned < 0 ? turned + 360 : turned) + 0.0;
}

double page_rotation(const cos::Resolver& resolver, const AncestorStack& stack) {
  for (std::size_t i = stack.size(); i-- > 0;) {
    const cos::Dictionary& entry = stack[i];
    if (!is_value(resolver, entry.get("Rotate"))) continue;
    auto degrees = cos::get_path<double>(resolver, entry, {"Rotate"});
    // The search ends at the first value even when it is not a number, so a malformed /Rotate on
    // the page gives 0 and hides a parent's.
    return degrees ? normalize_rotation(*degrees) : 0;
  }
  return 0;
}

std::optional<Rectangle> trim_within(const Rectangle& trim, const Rectangle& visible) {
  const Rectangle shown = trim.intersect(visible);
  // Boxes that merely touch leave zero width or height and count as no overlap; the negated test
  // also rejects NaN.
  if (!(shown.x1 > shown.x0 && shown.y1 > shown.y0)) return std::nullopt;
  return shown;
}

Result<Rectangle> visible_box(const cos::Resolver& resolver, const AncestorStack& stack) {
  std::optional<Rectangle> crop;
  // Most pages have no CropBox: a null answer is passed over without an error.
  if (auto value = get_page_attribute(resolver, stack, "CropBox"); value && !value->is_null()) {
    if (auto rect = Rectangle::from_object(resolver, *value)) crop = *rect;
  }
  auto media = Rectangle::from_lookup(resolver, get_page_attribute(resolver, stack, "MediaBox"));
  if (!media) return in_page_entry(std::move(media).error(), "MediaBox");
  if (!crop) return *media;
  const Rectangle visible = media->intersect(crop);
  if (visible.is_inverted()) {
    // Nothing of the page would be visible: show the whole MediaBox.
    logging::warn(kBoxesLog, "CropBox " + show(*crop) + " lies outside the MediaBox " +
                                 show(*media) + "; using the MediaBox");
    return *media;
  }
  return visible;
}

Result<Matrix> page_matrix(const cos::Resolver& resolver, const AncestorStack& stack) {
  const Matrix r = Matrix::rotation(page_rotation(resolver, stack));
  auto visible = visible_box(resolver, stack);
  if (!visible) return std::move(visible).error();
  // The turn comes first, since it moves the corner that has to land on the origin. Without
  // rotation, a visible box of [10 20 110 220] gives a shift of -10, -20.
  const Rectangle turned = visible->transform(r);
  // 0 - x, so that a corner at 0 gives 0 and never -0.
  return Matrix{r.a, r.b, r.c, r.d, 0 - turned.x0, 0 - turned.y0};
}

Result<PageBoxes> page_boxes(const cos::Resolver& resolver, const AncestorStack& stack) {
  auto m = page_matrix(resolver, stack);
  if (!m) return std::move(m).error();
  auto visible = visible_box(resolver, stack);
  if (!visible) return std::move(visible).error();
  PageBoxes boxes{visible->transform(*m), std::nullopt};
  // TrimBox is not inheritable, so only the page's own entry answers; it is not clipped to the
  // visible box here.
  if (auto value = get_page_attribute(resolver, stack, "TrimBox"); value && !value->is_null()) {
    if (auto trim = Rectangle::from_object(resolver, *value)) boxes.trim = trim->transform(*m);
  }
  return boxes;
}

Result<Matrix> block_placement_matrix(const cos::Resolver& resolver, double width, double height,
                                      bool top, std::uint8_t alignment, double margin,
                                      double drop, const AncestorStack& stack) {
  auto boxes = page_boxes(resolver, stack);
  if (!boxes) return std::move(boxes).error();
  const double shown_width = std::fabs(boxes->visible.x1 - boxes->visible.x0);
  const double shown_height = std::fabs(boxes->visible.y1 - boxes->visible.y0);
  // For a shown width of 612, a block 100 wide and a margin of 36, x is 36, 256 or 476; any
  // alignment above 1 means right.
  double x = 0;
  if (alignment == 0) {
    x = margin;
  } else if (alignment == 1) {
    x = (shown_width - width) * 0.5;
  } else {
    x = (shown_width - width) - margin;
  }
  // The block's top edge, lowered by drop: with a shown height of 792, margin 36, block height 20
  // and drop 15, y is 741 at the top and 41 at the bottom.
  const double y = (top ? shown_height - margin : margin + height) - drop;
  auto m = page_matrix(resolver, stack);
  if (!m) return std::move(m).error();
  auto inverse = m->inverse();
  if (!inverse) return std::move(inverse).error();
  return Matrix::concat(*inverse, Matrix{1, 0, 0, 1, x, y});
}

Result<std::vector<PageBoxes>> get_all_page_boxes(cos::Document& doc) {
  auto count = page_count(doc);
  if (!count) return std::move(count).error();
  std::vector<PageBoxes> all;
  // The count may lie: reserve no more than a small amount ahead.
  all.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, kMaxReservedPages)));
  auto walked = visit_pages(
      doc, PageRange{0, *count},
      [&](cos::Document& d, std::uint64_t, cos::Id, const AncestorStack& stack) -> Result<void> {
        auto boxes = page_boxes(d, stack);
        if (!boxes) return std::move(boxes).error();
        all.push_back(*boxes);
        return ok();
      });
  // A failed walk returns its error alone; boxes gathered before it are dropped.
  if (!walked) return std::move(walked).error();
  return all;
}

}  // namespace corvel::pdf
