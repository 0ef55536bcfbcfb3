#include "imposition/impose.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/pages/page_tree_build.h"
#include "imposition/page_forms.h"
#include "imposition/added_blanks.h"
#include "imposition/cell_supply.h"
#include "imposition/face_extent.h"
#include "imposition/grid_template.h"
#include "imposition/impose_refusal.h"
#include "imposition/oversize_pages.h"
#include "imposition/sheet_order.h"
#include "imposition/sheet_writer.h"
#include "numbers/saturate.h"

namespace ops {
namespace {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;
using corvel::cos::Object;

std::string size_text(const Rectangle& box) {
  return display_number(box.x1 - box.x0) + " x " + display_number(box.y1 - box.y0);
}

// Fitting rows of items without area never ends; such pages are refused.
Result<void> require_area(const std::vector<PlacedItem>& cells, std::size_t step) {
  for (std::size_t i = 0; i < cells.size(); i += step) {
    if (!has_area(cells[i].page.cell_box)) {
      return invalid_input("Page " + std::to_string(i + 1) + " has no area to place (" +
                           size_text(cells[i].page.cell_box) + ")");
    }
  }
  return corvel::ok();
}

// Booklets are completed with blank pages up to whole sheets, or whole
// saddles with fillLastSaddle.
Result<void> complete_booklet(std::vector<PlacedItem>& cells, const ImposeValues& v) {
  const std::uint64_t unit =
      v.fill_last_saddle && v.sheets_per_saddle >= 2
          ? corvel::saturating_mul(4, static_cast<std::uint64_t>(v.sheets_per_saddle))
          : 4;
  const std::uint64_t count = cells.size();
  const std::uint64_t rest = count % unit;
  const std::uint64_t total = rest == 0 ? count : corvel::saturating_add(count, unit - rest);
  if (total > kMaxSlots) {
    return invalid_input("A booklet of " + std::to_string(count) + " pages in saddles of " +
                         std::to_string(v.sheets_per_saddle) + " sheets would hold more than " +
                         std::to_string(kMaxSlots) + " pages");
  }
  const PlacedPage first = cells.front().page;
  while (cells.size() < total) cells.push_back(PlacedItem::blank(first));
  return corvel::ok();
}

double largest_creep(const std::vector<double>& creep) {
  double largest = 0;
  bool any = false;
  for (double c : creep) {
    if (std::isnan(c)) continue;
    largest = any ? std::max(largest, c) : c;
    any = true;
  }
  return largest;
}

// The cell of a grid or booklet template: the sheet less both margins, the
// gutters and the largest creep, shared out over the columns and rows.
std::pair<double, double> grid_cell_size(const ImposeValues& v, const std::vector<double>& creep) {
  const double columns = static_cast<double>(v.columns);
  const double rows = static_cast<double>(v.rows);
  const double width = (v.paper_width - 2 * v.left_margin -
                        (columns - 1) * v.vertical_gutter_width - largest_creep(creep)) /
                       std::max(columns, 1.0);
  const double height =
      (v.paper_height - 2 * v.top_margin - (rows - 1) * v.horizontal_gutter_width) /
      std::max(rows, 1.0);
  return {width, height};
}

Result<void> scale_cells(std::vector<PlacedItem>& cells, const ImposeValues& v,
                         const std::vector<double>& creep) {
  auto [width, height] = grid_cell_size(v, creep);
  if (v.bleeds.bleeds == Bleeds::Fixed) {
    width += 2 * v.bleeds.fixed_bleed_left;
    height += 2 * v.bleeds.fixed_bleed_top;
  }
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) {
    return invalid_input("Cannot scale the pages to a cell of " + display_number(width) + " x " +
                         display_number(height) +
                         ": the margins and gutters leave no room on the sheet");
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    PlacedItem& cell = cells[i];
    double sx = width / cell.page.cell_box.width();
    double sy = height / cell.page.cell_box.height();
    if (v.preserve_aspect_ratio) {
      const double smaller = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
      sx = smaller;
      sy = smaller;
    }
    if (!(std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0)) {
      return invalid_input("Cannot scale page " + std::to_string(i + 1) + " (" +
                           size_text(cell.page.cell_box) + ") to a cell of " +
                           display_number(width) + " x " + display_number(height));
    }
    cell.concat_matrix(Matrix{sx, 0, 0, sy, 0, 0});
  }
  return corvel::ok();
}

Result<void> apply_fixed_bleeds(std::vector<PlacedItem>& cells, const BleedValues& b) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Rectangle& box = cells[i].page.cell_box;
    const Rectangle inset{box.x0 + b.fixed_bleed_left, box.y0 + b.fixed_bleed_top,
                          box.x1 - b.fixed_bleed_left, box.y1 - b.fixed_bleed_top};
    if (!has_area(inset)) {
      return invalid_input("A fixed bleed of " + display_number(b.fixed_bleed_left) + " x " +
                           display_number(b.fixed_bleed_top) + " leaves nothing of page " +
                           std::to_string(i + 1) + " (" + size_text(box) + ")");
    }
  }
  shift_cells(cells, b.fixed_bleed_left, b.fixed_bleed_top);
  return corvel::ok();
}

Result<SheetFit> choose_template(const std::vector<PlacedItem>& cells, const ImposeValues& v) {
  const bool fitted =
      (v.layout == ImposeLayout::Cards && !v.scale) || v.layout == ImposeLayout::Monkey;
  if (!fitted) return grid_template(v.columns, v.rows);
  if (v.layout == ImposeLayout::Cards) {
    if (auto ok = require_area(cells, cells.size()); !ok) return std::move(ok).error();
    const Rectangle first[] = {cells.front().page.cell_box};
    return fit_sheet(first, frame_of(v), false);
  }
  // The front pages of a double-sided run decide the sheet.
  const std::size_t step = v.double_sided ? 2 : 1;
  if (auto ok = require_area(cells, step); !ok) return std::move(ok).error();
  std::vector<PlacedItem> fronts;
  for (std::size_t i = 0; i < cells.size(); i += step) {
    PlacedItem front;
    front.page.cell_box = cells[i].page.cell_box;
    fronts.push_back(std::move(front));
  }
  return fit_sheet_cells(fronts, frame_of(v), true);
}

// A monkey template for the largest of the pages, fronts and backs (the
// widest and the highest), repeated: every page fits each of its
// positions.
SheetFit largest_page_template(const std::vector<PlacedItem>& cells, const ImposeValues& v) {
  Rectangle largest;
  for (const PlacedItem& cell : cells) {
    const Rectangle& box = cell.page.cell_box;
    largest.x1 = std::max(largest.x1, box.width());
    largest.y1 = std::max(largest.y1, box.height());
  }
  const Rectangle one[] = {largest};
  return fit_sheet(one, frame_of(v), true);
}

// Grid, booklet and scaled cards lay every face of a run out on one frame
// of slots, so that pages of mixed sizes register from face to face and
// front to back. A monkey layout packs each sheet with the pages it
// holds, and unscaled cards fit their sheet to the first card alone.
bool lays_out_on_slots(const ImposeValues& v) {
  return v.layout == ImposeLayout::Grid || v.layout == ImposeLayout::Saddle ||
         (v.layout == ImposeLayout::Cards && v.scale);
}

// Every slot as wide as the run's widest page and as high as its highest
// (as the layout places them: bled and scaled). Blank pages that a step
// added (they show no page of an input) take a slot without setting its
// size: a calendar's missing months and a padded book's last pages are
// shaped like the first page as it was given, not as it is placed. A
// booklet's pages lie against the fold, every other page in the middle of
// its slot.
SlotFrame slot_frame(std::span<const PlacedItem> cells, const ImposeValues& v) {
  SlotFrame frame;
  frame.align = v.layout == ImposeLayout::Saddle ? SlotAlign::AgainstFold : SlotAlign::Centred;
  const bool any_shown = std::any_of(cells.begin(), cells.end(),
                                     [](const PlacedItem& c) { return !c.sources.empty(); });
  for (const PlacedItem& cell : cells) {
    if (any_shown && cell.sources.empty()) continue;
    frame.width = std::max(frame.width, cell.page.cell_box.width());
    frame.height = std::max(frame.height, cell.page.cell_box.height());
  }
  return frame;
}

std::uint64_t first_row_positions(std::span<const RowCode> codes) {
  const auto end = std::find(codes.begin(), codes.end(), RowCode::RowEnd);
  return static_cast<std::uint64_t>(end - codes.begin());
}

// Counts the `pages` (the document's pages in page order as the layout
// places them: bled and scaled) that are larger than their cell, and
// tells whether they run past the paper or into the margins. A grid's
// cell is the sheet less margins, gutters and creep, shared out, and its
// block is as large as its slots (`slots`) make it; cards without scale
// are laid out for the first card, or one card alone when it does not
// fit, each face at its card's size; a monkey layout gives every page the
// sheet, turned where that fits.
void count_oversize(std::span<const PlacedItem> pages, const ImposeValues& v,
                    const std::vector<double>& creep, const SheetFit& fit,
                    const std::optional<SlotFrame>& slots, OversizePages& oversize) {
  const SheetFrame frame = frame_of(v);
  if (v.layout == ImposeLayout::Monkey) {
    note_pages_past_sheet(pages, v, frame, oversize);
    return;
  }
  const double usable_w = frame.paper_width - frame.margin_x;
  const double usable_h = frame.paper_height - frame.margin_y;
  auto [width, height] = grid_cell_size(v, creep);
  BlockRoom room =
      block_room(v, static_cast<std::uint64_t>(std::max(v.columns, 0)),
                 static_cast<std::uint64_t>(std::max(v.rows, 0)), largest_creep(creep));
  if (!slots) {
    const Rectangle& first = pages.front().page.cell_box;
    const bool first_fits = !larger_than_cell(first.width(), first.height(), usable_w, usable_h);
    width = first_fits ? first.width() : usable_w;
    height = first_fits ? first.height() : usable_h;
    room = block_room(v, first_row_positions(fit.codes), count_rows(fit.codes), 0);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A blank page that a step added shows nothing that could be cut off.
    if (pages[i].sources.empty()) continue;
    const Rectangle& page = pages[i].page.cell_box;
    const bool past_paper = slots ? room.overflows(slots->width, slots->height)
                                  : room.overflows(page.width(), page.height());
    oversize.note(i, page, width, height, past_paper);
  }
}

Result<ImposedSheets> impose_planned(corvel::cos::Document doc, std::vector<PlacedItem> cells,
                                     const ImposeValues& values, const SheetProgress& progress,
                                     OversizePages* oversize) {
  if (cells.empty()) return no_pages_to_impose();
  const std::size_t page_count = cells.size();
  if (cells.size() > kMaxSlots) {
    return invalid_input("A document of more than " + std::to_string(kMaxSlots) +
                         " pages cannot be imposed");
  }
  const bool saddle = values.layout == ImposeLayout::Saddle;
  if (saddle) {
    if (auto ok = complete_booklet(cells, values); !ok) return std::move(ok).error();
  }
  shape_added_blanks(cells, saddle);
  const std::vector<double> creep = saddle ? creep_list(cells.size(), values.sheets_per_saddle,
                                                        values.page_creep, values.creep_dir)
                                           : std::vector<double>{0};

  if (values.bleeds.bleeds == Bleeds::PullFromDoc) {
    for (PlacedItem& cell : cells) cell.move_to_box(cell.page.trim_box);
  }
  if (values.scale) {
    if (auto ok = scale_cells(cells, values, creep); !ok) return std::move(ok).error();
  }
  if (values.bleeds.bleeds == Bleeds::Fixed) {
    if (auto ok = apply_fixed_bleeds(cells, values.bleeds); !ok) return std::move(ok).error();
  }

  auto fit = choose_template(cells, values);
  if (!fit) return std::move(fit).error();
  std::uint64_t positions = count_positions(fit->codes);
  if (positions == 0) {
    return invalid_input(
        "The sheet has no position for a page: columns and rows must be at least 1 "
        "(columns " +
        std::to_string(values.columns) + ", rows " + std::to_string(values.rows) + ")");
  }
  if (positions > kMaxPositionsPerFace) {
    return invalid_input("A sheet would hold more than " + std::to_string(kMaxPositionsPerFace) +
                         " pages");
  }

  std::optional<SlotFrame> run_slots;
  if (lays_out_on_slots(values)) run_slots = slot_frame(cells, values);
  if (oversize != nullptr) {
    count_oversize(std::span<const PlacedItem>(cells.data(), page_count), values, creep, *fit,
                   run_slots, *oversize);
  }

  auto slots = plan_page_order(cells.size(), positions, values);
  if (!slots) return std::move(slots).error();
  if (values.layout == ImposeLayout::Monkey) {
    // The template is fitted to the front pages one after another; a later
    // face, or a back, can meet larger ones side by side and run past the
    // paper. Such a run is laid out for its largest page instead, which
    // every face's pages fit.
    const ImposeValues& v = fit->turned ? turned_values(values) : values;
    const std::optional<Rectangle> blank_cell =
        values.crop_marks.crop_marks ? std::optional(cells.front().page.cell_box) : std::nullopt;
    if (!faces_stay_on_paper(fit->codes, *slots, cells, frame_of(v), values.double_sided,
                             blank_cell)) {
      fit = largest_page_template(cells, values);
      positions = count_positions(fit->codes);
      if (positions == 0 || positions > kMaxPositionsPerFace) {
        return invalid_input("No sheet template fits the largest page");
      }
      slots = plan_page_order(cells.size(), positions, values);
      if (!slots) return std::move(slots).error();
    }
  }
  const bool has_blank = std::any_of(slots->begin(), slots->end(),
                                     [](const PageSlot& s) { return s.kind == PageSlot::Blank; });
  std::optional<Rectangle> blank_room;
  if (values.crop_marks.crop_marks && has_blank) {
    // Empty positions carry marks and a cut block like the others.
    const auto blank = static_cast<std::uint32_t>(cells.size());
    cells.push_back(PlacedItem::blank(cells.front().page));
    for (PageSlot& slot : *slots) {
      if (slot.kind == PageSlot::Blank) slot = PageSlot::page(blank);
    }
  } else if (values.double_sided && !saddle) {
    // The front and back of a sheet must line up, also where one side has
    // empty positions, so these take room without being drawn.
    blank_room = cells.front().page.cell_box;
  }

  const ImposeValues face_values = fit->turned ? turned_values(values) : values;
  CellSupply supply(std::move(cells), std::move(*slots));
  ImposedSheets result{std::move(doc), {}};
  std::vector<corvel::cos::Dictionary> pages;
  SheetsState sheets_state;
  const bool rooms_per_sheet = values.double_sided && !saddle && !run_slots;
  SheetRooms rooms;
  std::optional<SheetItem> first = supply.take_xobject();
  for (std::uint32_t i = 0; first; ++i) {
    if (progress) progress(i + 1);
    const bool back = values.double_sided && i % 2 == 1;
    const bool mirrored = (values.direction == PageDirection::RightToLeft) != back;
    FaceLayout layout{frame_of(face_values), mirrored, fit->codes, blank_room, run_slots, {}};
    layout.folded = saddle;
    layout.blanks_on_paper = values.layout == ImposeLayout::Monkey;
    if (rooms_per_sheet) {
      if (!back) {
        // The front's first item is already taken from the supply.
        const std::uint64_t front_start = std::uint64_t{i} * positions;
        const SheetItem& in_hand = *first;
        rooms = sheet_rooms(
            [&](std::uint64_t slot) -> std::optional<Rectangle> {
              if (slot != front_start) return supply.page_box(slot);
              if (in_hand.kind != SheetItem::Kind::Cell || in_hand.cell.sources.empty()) {
                return std::nullopt;
              }
              return in_hand.cell.page.cell_box;
            },
            front_start, positions);
      }
      layout.partner_rooms = back ? rooms.back : rooms.front;
      if (rooms.both_empty) layout.blank_room = rooms.both_empty;
    }
    layout.frame.gutter_x += i < creep.size() ? creep[i] : 0;
    std::string content;
    auto face = write_sheet_content(content, std::move(first), supply, layout, values.crop_marks);
    if (!face) return std::move(face).error();

    const PlannedFace planned{face_values, back, mirrored, fit->turned};
    auto sheet = write_planned_face(result.doc, content, std::move(*face), planned, result.pages,
                                    sheets_state);
    if (!sheet) return std::move(sheet).error();
    if (values.rotate_booklet) {
      // Fronts and backs turn opposite ways: odd faces by 270, even by 90.
      const double turn = i % 2 == 0 ? 270 : 90;
      const double before = fit->turned ? 270 : 0;
      sheet->set("Rotate", Object::number(std::fmod(before + turn, 360)));
    }
    pages.push_back(std::move(*sheet));
    first = supply.take_xobject();
  }
  if (auto tied = corvel::pdf::tie_fields_to_pages(result.doc, pages); !tied) {
    return std::move(tied).error();
  }
  auto installed = corvel::pdf::replace_page_tree(result.doc, std::move(pages),
                                                    corvel::pdf::outermost_fields(
                                                        result.doc, std::move(sheets_state.fields)));
  if (!installed) return std::move(installed).error();
  return result;
}

}  // namespace

ImposeValues turned_values(const ImposeValues& v) {
  ImposeValues t = v;
  std::swap(t.paper_width, t.paper_height);
  std::swap(t.left_margin, t.top_margin);
  std::swap(t.vertical_gutter_width, t.horizontal_gutter_width);
  return t;
}

SheetFrame frame_of(const ImposeValues& v) {
  return {v.left_margin,
          v.top_margin,
          v.vertical_gutter_width,
          v.horizontal_gutter_width,
          v.paper_width,
          v.paper_height,
          v.center};
}

Result<ImposedSheets> impose_cells(corvel::cos::Document doc, std::vector<PlacedItem> cells,
                                   const ImposeValues& values, const SheetProgress& progress,
                                   OversizePages* oversize) {
  try {
    return impose_planned(std::move(doc), std::move(cells), values, progress, oversize);
  } catch (const std::bad_alloc&) {
    return Error::io(ErrorKind::Other, "out of memory while imposing the sheets");
  }
}

Result<InputDoc> impose(std::vector<InputDoc> inputs, const ImposeValues& values,
                        const ProgressFn& progress, OversizePages* oversize) {
  try {
    // The sheets' document takes over the input's layers, and so the
    // input's list of which file each came from.
    std::vector<LayerFile> layer_files;
    for (InputDoc& input : inputs) {
      layer_files.insert(layer_files.end(), input.layer_files.begin(), input.layer_files.end());
    }
    std::uint32_t imported = 0;
    auto placed = pages_to_xobjects(std::move(inputs), [&](StepProgress event) {
      if (progress) progress(StepProgress::page(imported++));
      (void)event;
    });
    if (!placed) return std::move(placed).error();
    const SheetProgress sheets = [&progress](std::uint32_t face) {
      if (progress) progress(StepProgress::sheet(face));
    };
    auto imposed =
        impose_planned(std::move(placed->doc), std::move(placed->cells), values, sheets, oversize);
    if (!imposed) return std::move(imposed).error();
    return InputDoc{std::move(imposed->doc), std::move(imposed->pages), std::move(layer_files)};
  } catch (const std::bad_alloc&) {
    return Error::io(ErrorKind::Other, "out of memory while imposing the sheets");
  }
}

}  // namespace ops
