/*
 * Draws filled marks around a chosen page box and, on request, the outlines of the page's cut
 * blocks. The step makes its layers once per document, then takes each selected page in turn:
 * names are entered in its resources, mark centres are computed in the upright frame and mapped
 * back to the page's own, and the content is written and attached. Pages that keep their artwork
 * are updated in place; with the artwork removed they are collected, and a new page tree and
 * manifest replace the old ones after the loop.
 */
#include "marks/cutter_marks.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "errors/encrypted_input.h"
#include "marks/content_operations.h"
#include "marks/shared_content.h"
#include "pdf/content/content_streams.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/matrix.h"
#include "cos/store/cache_sweep.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_tree_build.h"
#include "documents/boxes.h"
#include "selection/page_selection.h"
#include "steps/step_error.h"
#include "text/quoted_text.h"
#include "numbers/saturate.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Error;
using corvel::Result;

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The box "box" names, the first present of its fallbacks, in the
// upright frame.
Result<pdf::Rectangle> chosen_box(const cos::Document& doc, const pdf::AncestorStack& stack,
                                  CutterMarkBox box, const pdf::Matrix& m) {
  auto read = read_page_boxes(doc, stack);
  if (!read) return std::move(read).error();
  const PageBoxes boxes = read->transform(m);
  std::optional<pdf::Rectangle> found;
  // The cases fall through until a box is present: a page asked for its trim box that has just a
  // bleed box gives the bleed box, and its art box is not considered.
  switch (box) {
    case CutterMarkBox::Art:
      found = boxes.art_box;
      [[fallthrough]];
    case CutterMarkBox::Trim:
      if (!found) found = boxes.trim_box;
      [[fallthrough]];
    case CutterMarkBox::Bleed:
      if (!found) found = boxes.bleed_box;
      [[fallthrough]];
    case CutterMarkBox::Crop:
      if (!found) found = boxes.crop_box;
      [[fallthrough]];
    case CutterMarkBox::Media:
      break;
  }
  return found ? *found : boxes.media_box;
}

// n - 1 evenly spaced points strictly inside [from, from + length].
Result<std::vector<double>> edge_positions(double from, double length, double spacing) {
  // Rounds the number of gaps, then fits the step to the edge: a length of 100 with a spacing of
  // 30 gives 3 gaps of 33.33 and points at 33.33 and 66.67. The ends are left out, since the
  // corners have marks already.
  const double n = std::round(length / spacing);
  std::vector<double> out;
  // Written as a negation so that NaN, from a zero length over a zero spacing, also ends here with
  // no points, as does an edge shorter than one and a half spacings.
  if (!(n > 1)) return out;
  const auto count = corvel::saturating_cast<std::uint64_t>(n);
  if (count - 1 > kMaxEdgeMarks) {
    return step_refusal("CutterMarks spacing " + shown_value(spacing) + " gives " +
                         std::to_string(count - 1) + " marks on an edge, more than " +
                         std::to_string(kMaxEdgeMarks));
  }
  const double step = length / n;
  double at = from;
  for (std::uint64_t i = 1; i < count; ++i) {
    at += step;
    out.push_back(at);
  }
  return out;
}

Result<void> check_values(const CutterMarksValues& values, std::string_view layer,
                          std::string_view dielines_layer) {
  if (values.locations == CutterMarkLocations::CornersAndEdges && values.spacing == 0) {
    return step_refusal("CutterMarks spacing must not be 0 when marks go along the edges");
  }
  // Groups are found by name, so equal names would share one optional-content group, and the
  // dielines' print state OFF would cover the marks too. An empty marks layer means no layer,
  // hence no clash.
  if (values.dielines && !layer.empty() && layer == dielines_layer) {
    return step_refusal("The cutter-mark layer and the dielines layer are both named " +
                        corvel::quote_text(layer, "\"", "\"") +
                        "; the marks would not print. Give them different names");
  }
  return corvel::ok();
}

// Names by which one page's content reaches the layers and the form. They hold for that page
// alone, since a name already taken gets a number that depends on what the page's resources
// contain. An unset member means the page does without that item.
struct PageResources {
  std::optional<MarkLayerNames> marks;
  std::optional<MarkLayerNames> dielines;
  std::optional<cos::Name> mark_form;
};

// Enters the layers and the mark's form (when it has one) into the page's
// resources.
Result<PageResources> register_page_resources(cos::Document& doc, pdf::AncestorStack& stack,
                                              const std::optional<MarkLayer>& marks,
                                              const std::optional<MarkLayer>& dielines,
                                              std::optional<cos::Id> mark_form) {
  PageResources names;
  if (!marks && !dielines && !mark_form) return names;
  auto done = pdf::mutate_page_attribute(
      doc, stack, {"Resources"}, cos::MutateOptions{.create = true, .indirect = true},
      [&](cos::Document& d, cos::Object& resources) -> Result<void> {
        if (marks) {
          auto n = register_layer_resources(d, resources, *marks);
          if (!n) return std::move(n).error();
          names.marks = std::move(*n);
        }
        if (dielines) {
          auto n = register_layer_resources(d, resources, *dielines);
          if (!n) return std::move(n).error();
          names.dielines = std::move(*n);
        }
        if (!mark_form) return corvel::ok();
        const cos::Id id = *mark_form;
        auto n = cos::mutate_object_path(d, resources, {"XObject"},
                                         cos::MutateOptions{.create = true},
                                         [id](cos::Document&, cos::Object& value) {
                                           return put_under_free_name(value, cos::Name("Mark"), id);
                                         });
        if (!n) return std::move(n).error();
        names.mark_form = std::move(*n);
        return corvel::ok();
      });
  if (!done) return std::move(done).error();
  return names;
}

// The circle of half-size r around the origin as a form, for a circle mark
// costs a placement where it would cost five curves.
Result<cos::Id> circle_form(cos::Document& doc, SharedContent& shared, float r) {
  // The key carries no radius: the shared content is created per call of the step, and r is the
  // same for all pages of that call.
  return shared.form(doc, "circle", [r]() -> Result<FormContent> {
    FormContent form;
    if (auto wr = fill_circle_mark(form.content, {0, 0}, r); !wr) return std::move(wr).error();
    // A point beyond the circle: a mark of size 0 shows as it did in place.
    auto box = centred_square(std::fabs(r) + 1);
    if (!box) return std::move(box).error();
    form.bbox = *box;
    return form;
  });
}

}  // namespace

Result<void> fill_square_mark(std::string& out, MarkPoint centre, float r) {
  const float cx = corvel::narrow_to_float(centre.x);
  const float cy = corvel::narrow_to_float(centre.y);
  if (auto w = append_operation(out, {cx - r, cy - r, r + r, r + r}, " re\n"); !w) return w;
  out += "f\n";
  return corvel::ok();
}

// Four Bezier quarters run clockwise from the leftmost point over the top, right and bottom back
// to it. The control points lie k from the ends of each quarter, which keeps the curve close to
// the arc: about 1.657 for r = 3. The last curve ends where the first began, so the fill needs no
// closing operator.
Result<void> fill_circle_mark(std::string& out, MarkPoint centre, float r) {
  const float cx = corvel::narrow_to_float(centre.x);
  const float cy = corvel::narrow_to_float(centre.y);
  const float k = 0.5522848f * r;
  if (auto w = append_operation(out, {cx - r, cy}, " m\n"); !w) return w;
  if (auto w = append_operation(out, {cx - r, cy + k, cx - k, cy + r, cx, cy + r}, " c\n"); !w)
    return w;
  if (auto w = append_operation(out, {cx + k, cy + r, cx + r, cy + k, cx + r, cy}, " c\n"); !w)
    return w;
  if (auto w = append_operation(out, {cx + r, cy - k, cx + k, cy - r, cx, cy - r}, " c\n"); !w)
    return w;
  if (auto w = append_operation(out, {cx - k, cy - r, cx - r, cy - k, cx - r, cy}, " c\n"); !w)
    return w;
  out += "f\n";
  return corvel::ok();
}

Result<std::vector<MarkPoint>> cutter_mark_points(const pdf::Rectangle& box,
                                                  const CutterMarksValues& values) {
  const double k = values.key_mark_distance;
  std::vector<MarkPoint> points{
      {box.x0, box.y1}, {box.x1, box.y1}, {box.x1, box.y0}, {box.x0, box.y0}};
  // The location's first word names the edge, and k runs along it from the nearer corner: on a box
  // 100 wide and 200 high at the origin, k = 20 puts NorthNorthWest at (20, 200) and WestNorthWest
  // at (0, 180).
  switch (values.key_mark_location) {
    case KeyMarkLocation::NorthNorthWest:
      points.push_back({box.x0 + k, box.y1});
      break;
    case KeyMarkLocation::NorthNorthEast:
      points.push_back({box.x1 - k, box.y1});
      break;
    case KeyMarkLocation::EastNorthEast:
      points.push_back({box.x1, box.y1 - k});
      break;
    case KeyMarkLocation::EastSouthEast:
      points.push_back({box.x1, box.y0 + k});
      break;
    case KeyMarkLocation::SouthSouthEast:
      points.push_back({box.x1 - k, box.y0});
      break;
    case KeyMarkLocation::SouthSouthWest:
      points.push_back({box.x0 + k, box.y0});
      break;
    case KeyMarkLocation::WestSouthWest:
      points.push_back({box.x0, box.y0 + k});
      break;
    case KeyMarkLocation::WestNorthWest:
      points.push_back({box.x0, box.y1 - k});
      break;
  }
  if (values.locations != CutterMarkLocations::CornersAndEdges) return points;
  // Positions are worked out per axis and used on both opposite edges, so their marks face each
  // other. Width and height are rounded separately, and the actual step may differ between them.
  auto across = edge_positions(box.x0, box.x1 - box.x0, values.spacing);
  if (!across) return std::move(across).error();
  for (double x : *across) {
    points.push_back({x, box.y1});
    points.push_back({x, box.y0});
  }
  auto up = edge_positions(box.y0, box.y1 - box.y0, values.spacing);
  if (!up) return std::move(up).error();
  for (double y : *up) {
    points.push_back({box.x1, y});
    points.push_back({box.x0, y});
  }
  return points;
}

Result<void> write_cutter_marks_content(std::string& out,
                                        const std::optional<MarkLayerNames>& marks,
                                        std::span<const MarkPoint> points,
                                        const MarkFiller& filler,
                                        const std::optional<MarkLayerNames>& dielines,
                                        std::span<const CutBlock> blocks) {
  // BDC and EMC must pair up, so the opening and closing parts hang on the same condition. The
  // spot colour is set at full tint for filling; the dielines below are stroked and therefore use
  // the upper-case CS and SCN.
  if (marks) {
    out += "/OC ";
    marks->properties.render_append(out);
    out += " BDC\n";
    marks->color_space.render_append(out);
    out += " cs\n1 scn\n";
  } else {
    out += "0 g\n";
  }
  for (const MarkPoint& p : points) {
    if (auto w = filler(out, p); !w) return w;
  }
  if (marks) out += "EMC\n";
  if (!dielines) return corvel::ok();
  out += "/OC ";
  dielines->properties.render_append(out);
  out += " BDC\n";
  dielines->color_space.render_append(out);
  out += " CS\n1 SCN\n";
  for (const CutBlock& block : blocks) {
    const BlockTrf& t = block.trf;
    // Applies the block's transform in PDF's order: with a = d = 1, b = c = 0, e = 10 and f = 20,
    // a block 50 by 30 runs through (10, 50), (10, 20), (60, 20), (60, 50) and back to (10, 50).
    // That repeated corner draws the fourth side.
    auto at = [&t](double x, double y) {
      return MarkPoint{t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f};
    };
    const double w = block.size.width;
    const double h = block.size.height;
    const MarkPoint corners[] = {at(0, h), at(0, 0), at(w, 0), at(w, h), at(0, h)};
    for (std::size_t i = 0; i < 5; ++i) {
      if (auto wr = append_operation(out, {corners[i].x, corners[i].y}, i == 0 ? " m\n" : " l\n");
          !wr) {
        return wr;
      }
    }
    out += "S\n";
  }
  out += "EMC\n";
  return corvel::ok();
}

Result<void> add_cutter_marks_to(cos::Document& doc, std::vector<ManifestPage>& manifest,
                                 const CutterMarksValues& values) {
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  const std::string_view layer_name = trim(values.layer);
  const std::string_view dielines_name = trim(values.dielines_layer);
  if (auto checked = check_values(values, layer_name, dielines_name); !checked) return checked;

  std::optional<MarkLayer> marks;
  if (!layer_name.empty()) {
    auto made = make_marks_layer(doc, layer_name);
    if (!made) return std::move(made).error();
    marks = std::move(*made);
  }
  std::optional<MarkLayer> dielines;
  if (values.dielines) {
    auto made = make_dielines_layer(doc, dielines_name, values.dielines_color);
    if (!made) return std::move(made).error();
    dielines = std::move(*made);
  }

  auto pages = select_pages(doc, values.page_range);
  if (!pages) return std::move(pages).error();

  // Half a mark is added so that the margin lies between the box edge and the mark's near side:
  // margin 10 and size 6 give 13, and the mark reaches from 10 to 16. A negative d makes the same
  // arithmetic grow the box for marks outside it.
  double d = values.margin + values.size * 0.5;
  if (values.side == CutterMarkSide::Outside) d = -d;
  const float r = corvel::narrow_to_float(values.size * 0.5);
  const bool circles = values.shape == CutterMarkShape::Circle;

  std::vector<pdf::PageTreeNode> kept;
  std::vector<ManifestPage> kept_manifest;
  SharedContent shared;
  cos::CacheSweep sweep;
  for (pdf::PageEntry& page : *pages) {
    if (page.page_index >= manifest.size()) {
      return Error::msg("Manifest doesn't have a page " + std::to_string(page.page_index) + ".");
    }
    const ManifestPage& entry = manifest[static_cast<std::size_t>(page.page_index)];
    pdf::AncestorStack& stack = page.ancestors;
    std::optional<cos::Id> mark_form;
    if (circles) {
      auto made = circle_form(doc, shared, r);
      if (!made) return std::move(made).error();
      mark_form = *made;
    }
    // Has to come before the content is written, which uses the names this page's resources gave
    // out.
    auto names = register_page_resources(doc, stack, marks, dielines, mark_form);
    if (!names) return std::move(names).error();

    auto m = pdf::page_matrix(doc, stack);
    if (!m) return std::move(m).error();
    auto box = chosen_box(doc, stack, values.box, *m);
    if (!box) return std::move(box).error();
    const pdf::Rectangle mark_box{box->x0 + d, box->y0 + d, box->x1 - d, box->y1 - d};
    auto points = cutter_mark_points(mark_box, values);
    if (!points) return std::move(points).error();
    // The points are upright, while content is written in the page's own space, so a rotated page
    // needs the inverse. The braces build the whole new point before it replaces p, so both
    // mappings read the old coordinates.
    auto inverse = m->inverse();
    if (!inverse) return std::move(inverse).error();
    for (MarkPoint& p : *points) p = {inverse->map_x(p.x, p.y), inverse->map_y(p.x, p.y)};

    // The leading Q ends the q that the prefix stream puts before the artwork, so the marks are
    // drawn in the graphics state the page started with. Both hang on the same flag; one without
    // the other would unbalance the state stack.
    std::string content = values.remove_artwork ? "" : "Q\n";
    const MarkFiller filler = [&](std::string& out, MarkPoint p) -> Result<void> {
      if (!names->mark_form) return fill_square_mark(out, p, r);
      return place_form(out, corvel::narrow_to_float(p.x), corvel::narrow_to_float(p.y),
                        *names->mark_form);
    };
    if (auto w = write_cutter_marks_content(content, names->marks, *points, filler,
                                            names->dielines, entry.cut_blocks);
        !w) {
      return w;
    }
    std::optional<cos::Id> prefix;
    if (!values.remove_artwork) {
      auto made = shared.stream(doc, "q\n");
      if (!made) return std::move(made).error();
      prefix = *made;
    }
    auto marks_stream = shared.stream(doc, content);
    if (!marks_stream) return std::move(marks_stream).error();
    if (!values.remove_artwork) {
      if (auto added = pdf::add_content_refs(doc, prefix, stack, *marks_stream); !added) {
        return added;
      }
      doc.set_object(page.id, stack.page());
    } else {
      // The new stream takes the place of the artwork. The page is then flattened, as attributes
      // inherited from its old ancestors would be lost under a new tree.
      stack.page_mut().set("Contents", cos::Object(*marks_stream));
      auto flat = pdf::flatten_page_entry(doc, stack);
      if (!flat) return std::move(flat).error();
      kept.push_back(pdf::PageTreeNode{page.id, std::move(*flat), 1});
      ManifestPage renumbered = entry;
      // Numbers restart at 1 in the order kept: with the third and fifth pages selected they
      // become 1 and 2.
      renumbered.page_number = static_cast<std::uint32_t>(kept_manifest.size() + 1);
      kept_manifest.push_back(std::move(renumbered));
    }
    doc.sweep_cache(sweep);
  }
  // Empty when the artwork stays, as those pages are already stored by then.
  if (kept.empty()) return corvel::ok();
  auto root = pdf::grow_page_tree(doc, std::move(kept));
  if (!root) return std::move(root).error();
  if (auto installed = pdf::install_page_tree(std::move(*root), doc, {}); !installed) {
    return installed;
  }
  // Replaced last, after the new tree is in place, so that a failure on the way leaves the
  // manifest as it was. The loop also reads its entries by reference until it ends.
  manifest = std::move(kept_manifest);
  return corvel::ok();
}

corvel::Result<InputDoc> add_cutter_marks(InputDoc input, const CutterMarksValues& values) {
  if (auto done = add_cutter_marks_to(input.doc, input.manifest, values); !done) {
    return std::move(done).error();
  }
  return input;
}

}  // namespace ops
