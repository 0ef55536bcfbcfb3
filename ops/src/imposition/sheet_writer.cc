#include "imposition/sheet_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "cos/write/zlib_compress.h"
#include "numbers/saturate.h"
#include "imposition/added_blanks.h"
#include "imposition/annotation_clip.h"
#include "imposition/registration_color.h"
#include "imposition/crop_marks.h"
#include "imposition/mark_clearance.h"
#include "pdf/annotations/form_fields.h"
#include "imposition/turned_annotation.h"
#include "manifest/cut_blocks.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {
namespace {

using corvel::Result;
using corvel::cos::Dictionary;
using corvel::cos::Name;
using corvel::cos::Object;

// Clip rectangles reach this far beyond the outer sides of the template,
// so the bleed of the outer cells is never cut off.
constexpr double kOuterBleed = 720;

// Sizes closer than this are one size: far below what a cutter shows.
constexpr double kSameSize = 1e-6;

bool other_size(double w, double h, double other_w, double other_h) {
  return std::abs(w - other_w) > kSameSize || std::abs(h - other_h) > kSameSize;
}

bool other_place(const Rectangle& a, const Rectangle& b) {
  return other_size(a.x0, a.y0, b.x0, b.y0) || other_size(a.x1, a.y1, b.x1, b.y1);
}

struct PlacedCell {
  PlacedItem cell;
  Rectangle clip;  // its slot's, grown into the gaps and past the outer sides
  Rectangle rect;  // where the page lies, within its slot: the marks go around it
  Matrix placement;
  Rectangle slot;
  std::uint64_t row = 0;
  std::uint64_t from_left = 0;  // counted from the sheet's left, from 0
  bool added_blank = false;     // a blank page that a step added
  // When set, the cell's blocks in sheet space, in place of its own: a
  // blank page that a step added is cut as the page it stands with.
  std::optional<std::vector<CutBlock>> sheet_blocks;
};

Rectangle intersection(const Rectangle& a, const Rectangle& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rectangle translated(const Rectangle& r, double tx, double ty) {
  return {r.x0 + tx, r.y0 + ty, r.x1 + tx, r.y1 + ty};
}

// The slots of every row; codes after the last row end are not a row.
std::vector<std::uint64_t> row_slot_counts(std::span<const RowCode> codes) {
  std::vector<std::uint64_t> counts;
  std::uint64_t in_row = 0;
  for (RowCode code : codes) {
    if (code == RowCode::RowEnd) {
      counts.push_back(in_row);
      in_row = 0;
    } else {
      ++in_row;
    }
  }
  return counts;
}

// How far a page lies from its slot's left and top edges.
struct SlotOffset {
  double left = 0;
  double top = 0;
};

// `spare_w` x `spare_h` is the slot's size less the page's; the slot is
// number `from_left` (from 0, counted from the sheet's left) of a row of
// `in_row`. A page larger than its slot (a blank page a step added, which
// does not size the slots) is centred on it, so that its trim, shaped like
// the first page's, falls where the pages' trims do.
SlotOffset offset_in_slot(const SlotFrame& frame, double spare_w, double spare_h,
                          std::uint64_t from_left, std::uint64_t in_row) {
  SlotOffset offset{spare_w / 2, spare_h / 2};
  if (frame.align != SlotAlign::AgainstFold || spare_w < 0) return offset;
  // A slot left of the fold has its inner edge on its right.
  const std::uint64_t twice = 2 * from_left + 1;
  if (twice < in_row) offset.left = spare_w;
  if (twice > in_row) offset.left = 0;
  return offset;
}

// The cells placed on a face, in sheet space before the final move, and
// the union of the positions they (and any blank room) take.
struct Layout {
  std::vector<PlacedCell> cells;
  std::optional<Rectangle> area;
};

CutBlock unturned_block(const Rectangle& r) {
  return CutBlock{{r.width(), r.height()}, BlockTrf{1, 0, 0, 1, r.x0, r.y0}};
}

std::vector<CutBlock> blocks_on_sheet(const PlacedCell& placed) {
  if (placed.sheet_blocks) return *placed.sheet_blocks;
  std::vector<CutBlock> blocks = placed.cell.cut_blocks;
  for (CutBlock& block : blocks) block.trf = Matrix::concat(placed.placement, block.trf);
  return blocks;
}

bool same_bounds(const std::vector<CutBlock>& a, const std::vector<CutBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (other_place(block_bounds(a[i]), block_bounds(b[i]))) return false;
  }
  return true;
}

// On a folded face the pages of a row pair up about its middle, the fold:
// a blank page that a step added is marked and cut as the mirror image of
// the page it is folded with, so that the leaf they make is cut alike on
// both halves. A blank whose partner is blank, or missing, keeps its own
// shape (that of the page it stands with in the run).
void mirror_blanks_at_folds(std::vector<PlacedCell>& cells,
                            const std::vector<std::uint64_t>& row_slots) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, const PlacedCell*> at;
  for (const PlacedCell& placed : cells) {
    if (!placed.added_blank) at.emplace(std::pair{placed.row, placed.from_left}, &placed);
  }
  for (PlacedCell& blank : cells) {
    if (!blank.added_blank || blank.row >= row_slots.size()) continue;
    const std::uint64_t partner_at = row_slots[blank.row] - 1 - blank.from_left;
    const auto found = at.find(std::pair{blank.row, partner_at});
    if (found == at.end()) continue;
    const PlacedCell* partner = found->second;
    const double twice_fold = std::min(blank.slot.x0, partner->slot.x0) +
                              std::max(blank.slot.x1, partner->slot.x1);
    const auto mirrored = [twice_fold](const Rectangle& r) {
      return Rectangle{twice_fold - r.x1, r.y0, twice_fold - r.x0, r.y1};
    };
    std::vector<CutBlock> blocks;
    for (const CutBlock& block : blocks_on_sheet(*partner)) {
      blocks.push_back(unturned_block(mirrored(block_bounds(block))));
    }
    // A blank already marked and cut so keeps its rectangle and blocks to
    // the bit.
    const Rectangle rect = mirrored(partner->rect);
    if (other_place(rect, blank.rect)) blank.rect = rect;
    if (!same_bounds(blocks, blocks_on_sheet(blank))) blank.sheet_blocks = std::move(blocks);
  }
}

Layout lay_out(std::optional<SheetItem> in_hand, CellSupply& supply, const FaceLayout& face) {
  const std::vector<std::uint64_t> slots = row_slot_counts(face.codes);
  const std::uint64_t rows = slots.size();
  const double gap_x = face.frame.gutter_x;
  const double gap_y = face.frame.gutter_y;
  Layout layout;
  double x = 0;
  double y = 0;
  double row_height = 0;
  std::uint64_t r = 0;
  std::uint64_t s = 0;
  std::uint64_t position = 0;
  for (RowCode code : face.codes) {
    if (r >= rows) break;
    if (code == RowCode::RowEnd) {
      y -= row_height;
      x = 0;
      s = 0;
      row_height = 0;
      ++r;
      continue;
    }
    std::optional<SheetItem> item = in_hand ? std::move(in_hand) : supply.take_xobject();
    in_hand.reset();
    const bool past_end = !item;
    if (past_end && !face.slots) break;
    const bool is_cell = !past_end && item->kind == SheetItem::Kind::Cell;
    std::optional<Rectangle> room = face.blank_room;
    if (position < face.partner_rooms.size() && face.partner_rooms[position]) {
      room = face.partner_rooms[position];
    }
    // On slots, an empty position takes its slot, also past the run's last
    // page: a face that is part filled keeps the run's grid, and its pages
    // sit where a full face has them.
    if (!is_cell && !room && face.slots) {
      room = Rectangle{0, 0, face.slots->width, face.slots->height};
    }
    ++position;
    if (!is_cell && !room) {
      ++s;
      continue;
    }
    const bool turned = code == RowCode::Turned;
    Rectangle own = is_cell ? item->cell.page.cell_box : *room;
    const bool added_blank = is_cell && is_added_blank(item->cell);
    // A blank page in a position sized by the other face draws nothing:
    // it takes that room.
    bool reshaped = false;
    if (added_blank && !face.partner_rooms.empty() && room &&
        other_size(room->width(), room->height(), own.width(), own.height())) {
      own = Rectangle{0, 0, room->width(), room->height()};
      reshaped = true;
    }
    const Rectangle box = turned ? own.transform(Matrix::rotation(90)) : own;
    // The page's size, and the room its position takes.
    const double pw = box.width();
    const double ph = box.height();
    double w = pw;
    double h = ph;
    if (face.slots) {
      w = turned ? face.slots->height : face.slots->width;
      h = turned ? face.slots->width : face.slots->height;
    }
    if (s > 0) x += face.mirrored ? -gap_x : gap_x;
    if (s == 0 && r > 0) y -= gap_y;
    if (face.mirrored) x -= w;
    const Rectangle slot{x, y - h, x + w, y};
    const std::uint64_t from_left = face.mirrored ? slots[r] - 1 - s : s;
    const SlotOffset offset = face.slots
                                  ? offset_in_slot(*face.slots, w - pw, h - ph, from_left, slots[r])
                                  : SlotOffset{};
    // A page that fills its slot is placed at the slot's corner unchanged.
    const double left = offset.left != 0 ? x + offset.left : x;
    const double top = offset.top != 0 ? y - offset.top : y;
    Rectangle rect{left, top - ph, left + pw, top};
    // Marks go around the page, and around no more than its slot.
    if (offset.left < 0 || offset.top < 0) rect = intersection(rect, slot);
    Matrix placement{1, 0, 0, 1, left, top - ph};
    if (turned) {
      placement =
          face.mirrored ? Matrix{0, 1, -1, 0, left + pw, top - ph} : Matrix{0, -1, 1, 0, left, top};
    }
    layout.area = layout.area ? layout.area->union_with(slot) : slot;
    if (is_cell) {
      const bool first = s == 0;
      const bool last = s + 1 == slots[r];
      const bool grow_left = face.mirrored ? last : first;
      const bool grow_right = face.mirrored ? first : last;
      const Rectangle clip{slot.x0 - gap_x / 2 - (grow_left ? kOuterBleed : 0),
                           slot.y0 - gap_y / 2 - (r + 1 == rows ? kOuterBleed : 0),
                           slot.x1 + gap_x / 2 + (grow_right ? kOuterBleed : 0),
                           slot.y1 + gap_y / 2 + (r == 0 ? kOuterBleed : 0)};
      PlacedCell placed{std::move(item->cell), clip, rect, placement, slot, r, from_left,
                        added_blank, std::nullopt};
      // A blank that takes the room of the other face's page is cut as it.
      if (reshaped) placed.sheet_blocks = std::vector<CutBlock>{unturned_block(slot)};
      layout.cells.push_back(std::move(placed));
    }
    if (!face.mirrored) x += w;
    if (h > row_height) row_height = h;
    ++s;
  }
  if (face.folded) mirror_blanks_at_folds(layout.cells, slots);
  return layout;
}

Result<void> write_cell(std::string& out, PlacedCell& placed, SheetFace& face) {
  PlacedItem& cell = placed.cell;
  face.xobjects.insert(cell.name, Object(cell.page.xobject));
  for (auto& [name, value] : cell.resources) face.xobjects.insert(name, value);
  std::vector<CutBlock> blocks = blocks_on_sheet(placed);
  face.cut_blocks.insert(face.cut_blocks.end(), blocks.begin(), blocks.end());
  for (SourcePage& source : cell.sources) face.source_pages.push_back(std::move(source));
  out += "q\n";
  if (auto w = placed.clip.write_xywh(out); !w) return w;
  out += " re W n\n";
  const Matrix drawn = Matrix::concat(placed.placement, cell.matrix);
  if (auto w = drawn.write(out); !w) return w;
  out += " cm\n";
  out += cell.content;
  const int turn = quarter_turn_of(drawn.a, drawn.b, drawn.c, drawn.d);
  // The page's content shows within its slot's clip and its form's box.
  const Rectangle page_clip = cell.page.form_box
                                  ? placed.clip.intersect(cell.page.form_box->transform(drawn))
                                  : placed.clip;
  for (PlacedAnnotation& annotation : cell.page.annotations) {
    if (annotation.rect) annotation.rect = annotation.rect->transform(placed.placement);
    face.annotations.push_back(std::move(annotation));
    face.annotation_turns.push_back(turn);
    face.annotation_clips.push_back(page_clip);
  }
  out += "Q\n";
  return corvel::ok();
}

// Where the face is cut: the bounds of its cells' blocks on the sheet, or
// on a folded face, which is cut as one block, their union.
MarkClearance face_clearance(const std::vector<PlacedCell>& cells, bool one_block) {
  std::vector<Rectangle> bounds;
  for (const PlacedCell& placed : cells) {
    for (const CutBlock& block : blocks_on_sheet(placed)) bounds.push_back(block_bounds(block));
  }
  if (one_block && !bounds.empty()) {
    Rectangle all = bounds.front();
    for (const Rectangle& b : bounds) all = all.union_with(b);
    bounds.assign(1, all);
  }
  return MarkClearance(std::move(bounds));
}

Result<void> write_marks(std::string& out, const std::vector<PlacedCell>& cells,
                         const Rectangle& area, const CropMarkValues& marks,
                         const MarkClearance& clearance, const Name& color) {
  if (!marks.marks_in_gutters) {
    std::vector<Rectangle> rects;
    rects.reserve(cells.size());
    for (const PlacedCell& placed : cells) rects.push_back(placed.rect);
    return write_crop_marks(rects, marks, area, clearance, color, out);
  }
  for (const PlacedCell& placed : cells) {
    out += "q\n";
    if (auto w = placed.clip.write_xywh(out); !w) return w;
    out += " re W n\n";
    const Rectangle one[] = {placed.rect};
    if (auto w = write_crop_marks(one, marks, placed.rect, clearance, color, out); !w) return w;
    out += "Q\n";
  }
  return corvel::ok();
}

// Adds `kid` to the /Kids of its /Parent field, when it has one.
void join_parent_field(corvel::cos::Document& doc, const Dictionary& widget, corvel::cos::Id kid) {
  const Object* parent = widget.get("Parent");
  const std::optional<corvel::cos::Id> parent_id = parent != nullptr ? parent->as_ref() : std::nullopt;
  if (!parent_id) return;
  auto field = doc.get_object(*parent_id);
  if (!field || field->as_dictionary() == nullptr) return;
  Dictionary& dict = *field->as_dictionary();
  const Object* kids = dict.get("Kids");
  const std::optional<corvel::cos::Id> kids_id = kids != nullptr ? kids->as_ref() : std::nullopt;
  if (kids_id) {
    auto array = doc.get_object(*kids_id);
    if (!array || array->as_array() == nullptr) return;
    array->as_array()->push(Object(kid));
    doc.set_object(*kids_id, std::move(*array));
    return;
  }
  corvel::cos::Array list;
  if (kids != nullptr && kids->as_array() != nullptr) list = *kids->as_array();
  list.push(Object(kid));
  dict.set("Kids", Object(std::move(list)));
  doc.set_object(*parent_id, std::move(*field));
}

// Stores one annotation of a sheet and returns its reference.
corvel::cos::Id store_annotation(corvel::cos::Document& doc, PlacedAnnotation annotation,
                                 SheetsState& state) {
  const bool widget = corvel::pdf::is_widget(annotation.dictionary);
  const bool listed = annotation.is_field;
  const bool claimed = annotation.id && state.placed_annotations.insert(*annotation.id).second;
  const corvel::cos::Id own = claimed ? *annotation.id : corvel::cos::Id{};
  const Dictionary dict = annotation.dictionary;
  Object stored = corvel::pdf::annotation_object(std::move(annotation));
  corvel::cos::Id id = own;
  if (claimed) {
    doc.set_object(id, std::move(stored));
  } else {
    id = doc.add_object(std::move(stored));
    if (widget) join_parent_field(doc, dict, id);
  }
  if (!widget && !listed) return id;
  const Object field(widget ? corvel::pdf::topmost_field(doc, id) : id);
  if (std::find(state.fields.begin(), state.fields.end(), field) == state.fields.end()) {
    state.fields.push_back(field);
  }
  return id;
}

}  // namespace

void shift_cells(std::span<PlacedItem> cells, double left, double top) {
  for (PlacedItem& cell : cells) {
    const Rectangle& page = cell.page.cell_box;
    const Rectangle box{page.x0 + left, page.y0 + top, page.x1 - left, page.y1 - top};
    cell.move_to_box(box);
    cell.cut_blocks.assign(1, CutBlock{{box.x1 - box.x0, box.y1 - box.y0}, BlockTrf{}});
  }
}

Result<SheetFace> write_sheet_content(std::string& out, std::optional<SheetItem> in_hand,
                                      CellSupply& supply, const FaceLayout& face_layout,
                                      const CropMarkValues& marks) {
  Layout layout = lay_out(std::move(in_hand), supply, face_layout);
  SheetFace face;
  if (!layout.area) return face;
  const SheetFrame& frame = face_layout.frame;
  const Rectangle& area = *layout.area;
  const double left =
      frame.center ? (frame.paper_width - area.width()) * 0.5 : frame.margin_x;
  const double top =
      frame.center ? (frame.paper_height - area.height()) * 0.5 : frame.margin_y;
  // A mirrored face grows leftwards from 0 and is anchored at the right.
  const double tx = area.x0 < 0 ? frame.paper_width - left : left;
  const double ty = frame.paper_height - top;
  for (PlacedCell& placed : layout.cells) {
    placed.placement.e += tx;
    placed.placement.f += ty;
    placed.rect = translated(placed.rect, tx, ty);
    placed.clip = translated(placed.clip, tx, ty);
    if (placed.sheet_blocks) {
      for (CutBlock& block : *placed.sheet_blocks) {
        block.trf.e += tx;
        block.trf.f += ty;
      }
    }
    // A blank page draws nothing that could be cut beyond the paper.
    if (placed.added_blank && face_layout.blanks_on_paper) {
      std::vector<CutBlock> blocks = blocks_on_sheet(placed);
      clip_cut_blocks(blocks, Rectangle{0, 0, frame.paper_width, frame.paper_height});
      placed.sheet_blocks = std::move(blocks);
    }
  }
  const Rectangle used = translated(area, tx, ty);
  face.width = used.width();
  face.height = used.height();

  std::string mark_content;
  if (marks.crop_marks && !layout.cells.empty()) {
    if (marks.four_color_black) face.color_space = Name::from_bytes("all");
    const MarkClearance clearance = face_clearance(layout.cells, face_layout.folded);
    auto written =
        write_marks(mark_content, layout.cells, used, marks, clearance, face.color_space);
    if (!written) return std::move(written).error();
  }
  for (PlacedCell& placed : layout.cells) {
    auto written = write_cell(out, placed, face);
    if (!written) return std::move(written).error();
  }
  out += mark_content;
  return face;
}

Result<Dictionary> write_sheet_page(corvel::cos::Document& doc, const std::string& content,
                                    SheetFace face, double paper_height,
                                    const Rectangle& media_box, const SheetOffsets& offsets,
                                    SheetsState& state) {
  auto compressed = corvel::cos::zlib_compress(content);
  if (!compressed) return std::move(compressed).error();
  const double length = static_cast<double>(compressed->size());
  corvel::cos::Stream stream{
      Dictionary{{Name::from_bytes("Length"), Object::number(length)},
                 {Name::from_bytes("Filter"), Object::name("FlateDecode")}},
      corvel::cos::StreamSource::in_memory(std::move(*compressed))};
  const corvel::cos::Id contents = doc.add_object(Object::from_stream(std::move(stream)));

  Dictionary page;
  page.set("Type", Object::name("Page"));
  page.set("Contents", Object(contents));
  corvel::pdf::set_rectangle(page, "MediaBox", media_box);
  const double trim_top = paper_height - offsets.top;
  corvel::pdf::set_rectangle(page, "TrimBox", Rectangle::from_corners(offsets.left, trim_top - face.height,
                                                        offsets.left + face.width, trim_top));
  if (offsets.turned) page.set("Rotate", Object::number(270));
  Dictionary resources;
  if (!face.color_space.is_empty()) {
    if (state.color_space.is_null()) {
      state.color_space = Object(doc.add_object(Object(make_registration_color_space(doc))));
    }
    resources.set("ColorSpace", Dictionary{{face.color_space, state.color_space}});
  }
  resources.set("XObject", std::move(face.xobjects));
  page.set("Resources", std::move(resources));
  if (!face.annotations.empty()) {
    const std::vector<bool> shown = shown_annotations(face.annotations, face.annotation_clips);
    corvel::cos::Array annots;
    for (std::size_t i = 0; i < face.annotations.size(); ++i) {
      if (!shown[i]) continue;
      PlacedAnnotation& annotation = face.annotations[i];
      if (i < face.annotation_turns.size()) {
        turn_annotation(doc, annotation.dictionary, face.annotation_turns[i], state.turned_appearances);
      }
      // After the turn: the cut fits the turned appearance.
      if (i < face.annotation_clips.size()) {
        cut_annotation(doc, annotation, face.annotation_clips[i]);
      }
      annots.push(Object(store_annotation(doc, std::move(annotation), state)));
    }
    if (!annots.empty()) page.set("Annots", std::move(annots));
  }
  return page;
}

Result<Dictionary> write_planned_face(corvel::cos::Document& doc, const std::string& content,
                                      SheetFace face, const PlannedFace& planned,
                                      std::vector<ManifestPage>& manifest, SheetsState& state) {
  const ImposeValues& v = planned.values;
  const double pw = v.paper_width;
  const double ph = v.paper_height;
  SheetOffsets offsets{v.top_margin, v.left_margin, planned.turned};
  if (v.center) {
    offsets.top = (ph - face.height) * 0.5;
    offsets.left = (pw - face.width) * 0.5;
  } else if (planned.mirrored) {
    offsets.left = pw - face.width - v.left_margin;
  }
  ManifestPage entry;
  entry.face = planned.back ? Face::Back : Face::Front;
  entry.page_number = static_cast<std::uint32_t>(manifest.size() + 1);
  entry.source_pages = std::move(face.source_pages);
  entry.cut_blocks = std::move(face.cut_blocks);
  entry.media_box = {0, 0, corvel::narrow_to_float(pw), corvel::narrow_to_float(ph)};
  manifest.push_back(std::move(entry));
  return write_sheet_page(doc, content, std::move(face), ph, Rectangle{0, 0, pw, ph}, offsets,
                          state);
}

}  // namespace ops
