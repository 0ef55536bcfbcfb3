/*
 * Writes one page for each nest, drawing every placed sticker through the form of its input page.
 * pages_to_xobjects() merges the inputs into one document and yields a cell for each page; for
 * each nest the frame fixes page size and margins, and placement_matrix() puts each cell into it.
 * The pages gather in a list and replace the page tree at the end, while a manifest entry is built
 * beside each. Placements are in raster pixels and pages in points, with pixels_per_point between
 * them.
 */
#include "nesting/impose_stickers.h"

#include <string>
#include <utility>

#include "cos/objects/object.h"
#include "cos/write/zlib_compress.h"
#include "pdf/pages/page_tree_build.h"
#include "imposition/page_forms.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;
using corvel::pdf::Matrix;
using corvel::pdf::Rectangle;
namespace cos = corvel::cos;

namespace {

// The ceiling of a roll, in raster pixels.
constexpr double kRollTop = 2147483647.0;

Matrix translation(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }
Matrix scale(double s) { return Matrix{s, 0, 0, s, 0, 0}; }
// Applies `first`, then `second`.
Matrix then(const Matrix& first, const Matrix& second) { return Matrix::concat(second, first); }

}  // namespace

NestedSheetFrame nested_sheet_frame(const NestValues& v, const NestRecord& nest) {
  NestedSheetFrame f;
  if (v.media_format == MediaFormat::Roll) {
    // Taking the lowest y off every placement sets the lowest sticker on the bottom margin.
    f.lift = nest.lowest_placement;
    f.width = v.roll_width;
    // The roll is as long as the pixels used below its ceiling: a lowest placement of 2147480647
    // leaves 3000 pixels, which at 2 pixels per point is 1500 points, and margins of 10 each make
    // 1520.
    f.height =
        (kRollTop - nest.lowest_placement) / v.pixels_per_point + v.top_margin + v.bottom_margin;
    f.left = v.left_margin;
    f.bottom = v.bottom_margin;
    return f;
  }
  if (!nest.sheet_turned) {
    f.width = v.paper_width;
    f.height = v.paper_height;
    f.left = v.left_margin;
    f.bottom = v.bottom_margin;
    return f;
  }
  // The frame is the sheet turned by 90 degrees: its left margin is the
  // sheet's top margin and its bottom margin the sheet's left margin.
  f.width = v.paper_height;
  // Width and height change places, and /Rotate turns the page back for display: paper 600 wide
  // and 400 high gives a media box of 400 by 600 that shows as 600 by 400.
  f.height = v.paper_width;
  f.left = v.top_margin;
  f.bottom = v.left_margin;
  f.turned = true;
  return f;
}

Matrix placement_matrix(const Rectangle& page_box, const ShapeVariant& variant,
                        const Placement& placement, double ppp, const NestedSheetFrame& frame) {
  // The steps below are in order: turn, bring back to the corner, go to pixels, move, return to
  // points, add the margins. Swapping any two that do not commute misplaces the sticker.
  const Matrix turn = Matrix::rotation(static_cast<double>(variant.angle) - variant.turn);
  const Rectangle turned = page_box.transform(turn);
  // Turning about the origin can carry the box to negative coordinates. If a box that starts at 0
  // comes to span -50 to 0 in x, this moves it right by 50.
  Matrix m = then(turn, translation(page_box.x0 - turned.x0, page_box.y0 - turned.y0));
  m = then(m, scale(ppp));
  // Offsets and placements are in pixels, so both moves happen between the two scalings. At 2
  // pixels per point, offset 10 and placement 110 give (110 - 10) / 2 = 50 points before the
  // margin.
  m = then(m, translation(-static_cast<double>(variant.offset_x),
                          -static_cast<double>(variant.offset_y)));
  m = then(m, translation(static_cast<double>(placement.x),
                          static_cast<double>(std::int64_t{placement.y} - frame.lift)));
  m = then(m, scale(1 / ppp));
  return then(m, translation(frame.left, frame.bottom));
}

Result<InputDoc> impose_stickers(std::vector<InputDoc> docs, const NestValues& values,
                                 const StickerShapes& shapes, const std::vector<NestRecord>& nests,
                                 const ProgressFn& progress) {
  auto imported = pages_to_xobjects(std::move(docs), progress);
  if (!imported) return std::move(imported).error();
  if (nests.empty()) return Error::msg("Empty nests passed to impose_stickers()");
  cos::Document& doc = imported->doc;
  // Refers into `imported`, as `doc` does, so neither may be moved from before the last sheet is
  // written.
  const std::vector<PlacedItem>& cells = imported->cells;

  // Every sheet lists every cell's form and the appearances its content
  // draws, whether or not the sheet shows that page.
  cos::Dictionary xobjects;
  for (const PlacedItem& cell : cells) {
    xobjects.set(cell.name.as_bytes(), cos::Object(cell.page.xobject));
    // One dictionary serves all cells, so a name must mean the same object in each of them.
    for (const auto& [name, ref] : cell.resources) xobjects.set(name.as_bytes(), ref);
  }

  std::vector<cos::Dictionary> pages;
  std::vector<ManifestPage> manifest;
  for (std::size_t s = 0; s < nests.size(); ++s) {
    const NestRecord& nest = nests[s];
    const NestedSheetFrame frame = nested_sheet_frame(values, nest);
    std::string content;
    ManifestPage entry;
    std::optional<Rectangle> trim;
    for (const Placement& p : nest.placements) {
      // `p.variant` is an index into these very shapes, so the nests must have been made from them
      // with the variants in the same order.
      const ShapeVariant& v = shapes.variants[p.variant];
      // Pages count from 0 here and from 1 in the message: page index 4 with 4 cells is reported
      // as page 5.
      if (v.page >= cells.size()) {
        return Error::io(ErrorKind::InvalidInput, "A sticker shape belongs to page " +
                                                      std::to_string(v.page + 1) +
                                                      ", but the documents to nest have " +
                                                      std::to_string(cells.size()) + " pages");
      }
      const PlacedItem& cell = cells[v.page];
      // Appended once per placement, so a page placed three times has its sources listed three
      // times.
      entry.source_pages.insert(entry.source_pages.end(), cell.sources.begin(),
                                cell.sources.end());
      const Matrix m =
          placement_matrix(cell.page.cell_box, v, p, values.pixels_per_point, frame);
      // Each sticker is wrapped in q and Q, since cm multiplies into the current matrix and would
      // otherwise carry over to the next sticker.
      content += "q\n";
      if (auto written = m.write(content); !written) return std::move(written).error();
      content += " cm\n" + cell.content + "\nQ\n";
      const Rectangle t = cell.page.trim_box.transform(m);
      // Grows to enclose the trim boxes of all stickers on the sheet; a nest without placements
      // leaves it unset and the page gets no /TrimBox.
      trim = trim ? trim->union_with(t) : t;
    }
    auto packed = cos::zlib_compress(content);
    if (!packed) return std::move(packed).error();
    cos::Dictionary stream_dict;
    // /Length counts the compressed bytes, and it has to be read before `packed` is moved into the
    // stream below.
    stream_dict.set("Length", cos::Object::number(static_cast<double>(packed->size())));
    stream_dict.set("Filter", cos::Object::name("FlateDecode"));
    const cos::Id contents = doc.add_object(cos::Object::from_stream(
        cos::Stream{std::move(stream_dict), cos::StreamSource::in_memory(std::move(*packed))}));

    const Rectangle media = Rectangle::from_corners(0, 0, frame.width, frame.height);
    cos::Dictionary page;
    page.set("Type", cos::Object::name("Page"));
    page.set("Contents", cos::Object(contents));
    // The dictionary is copied, not moved, because the next sheet needs it too.
    page.set(
        "Resources",
        cos::Object(cos::Dictionary{{cos::Name::from_bytes("XObject"), cos::Object(xobjects)}}));
    if (trim) page.set("TrimBox", corvel::pdf::rectangle_object(*trim));
    page.set("MediaBox", corvel::pdf::rectangle_object(media));
    if (frame.turned) page.set("Rotate", cos::Object::number(90));
    pages.push_back(std::move(page));

    entry.face = Face::Front;
    entry.page_number = static_cast<std::uint32_t>(s);  // nested sheets count from 0
    entry.media_box = manifest_media_box(media);
    manifest.push_back(std::move(entry));
  }
  // Done once after the loop, so an error in any sheet returns before the page tree is touched.
  if (auto installed = corvel::pdf::replace_page_tree(doc, std::move(pages), {}); !installed) {
    return std::move(installed).error();
  }
  return InputDoc{std::move(doc), std::move(manifest)};
}

}  // namespace ops
