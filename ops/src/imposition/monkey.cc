/*
 * Imposes one document in three moves: its pages become placed cells in a fresh document, a
 * planner packs those cells onto sheets, and each planned sheet is written out as one page. The
 * cells' boxes must be final before planning, so blanks are shaped, bleeds applied and areas
 * checked first. Both planners return the same kind of plan, and the writer handles them alike.
 * Cells are moved from step to step, so whatever needs them all has to run before the planner
 * takes them.
 */
#include "imposition/monkey.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/pages/page_tree_build.h"
#include "imposition/page_forms.h"
#include "imposition/added_blanks.h"
#include "imposition/impose.h"
#include "imposition/cell_supply.h"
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

// Rows of items without area never fill; such pages are refused.
Result<void> require_monkey_area(const std::vector<PlacedItem>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Rectangle& box = cells[i].page.cell_box;
    if (!has_area(box)) {
      return invalid_input("Page " + std::to_string(i + 1) + " has no area to place (" +
                           display_number(box.x1 - box.x0) + " x " +
                           display_number(box.y1 - box.y0) + ")");
    }
  }
  return corvel::ok();
}

Result<void> apply_bleeds(std::vector<PlacedItem>& cells, const BleedValues& b) {
  switch (b.bleeds) {
    case Bleeds::NoBleeds:
      break;
    case Bleeds::PullFromDoc:
      for (PlacedItem& cell : cells) cell.move_to_box(cell.page.trim_box);
      break;
    case Bleeds::Fixed:
      shift_cells(cells, b.fixed_bleed_left, b.fixed_bleed_top);
      break;
  }
  // Checked last because the bleeds change the boxes: a page with area may still be moved to a
  // trim box without any.
  return require_monkey_area(cells);
}

// Sequential order: every cell `repeat` times in a row (below 1 as 1), and
// each sheet takes as many of the next cells as fit, upright or turned.
Result<std::vector<MonkeySheet>> plan_sequential(std::vector<PlacedItem> cells,
                                                 const ImposeValues& values) {
  // The test comes before the cast, since a negative repeat cast to unsigned would be a huge
  // count.
  const std::uint64_t copies = values.repeat < 1 ? 1 : static_cast<std::uint64_t>(values.repeat);
  // Refused before anything is copied. The product saturates instead of wrapping, so a huge repeat
  // cannot slip under the limit as a small number.
  if (corvel::saturating_mul(static_cast<std::uint64_t>(cells.size()), copies) > kMaxSlots) {
    return invalid_input(std::to_string(cells.size()) + " pages repeated " +
                         std::to_string(copies) + " times would place more than " +
                         std::to_string(kMaxSlots) + " pages");
  }
  // Groups of one cell: pages A, B with a repeat of 2 become A, A, B, B.
  if (copies > 1) {
    cells = repeat_groups<PlacedItem>(cells, 1, static_cast<std::int64_t>(copies));
  }
  // items[k] is the box of cells[k]; both are indexed by `next`, and the boxes stay readable while
  // the cells are moved out.
  std::vector<Rectangle> items;
  items.reserve(cells.size());
  for (const PlacedItem& cell : cells) items.push_back(cell.page.cell_box);

  std::vector<MonkeySheet> sheets;
  const SheetFrame frame = frame_of(values);
  std::size_t next = 0;
  while (next < cells.size()) {
    const std::span<const Rectangle> rest(items.data() + next, items.size() - next);
    SheetFit fit = fit_sheet_pages(rest, frame);
    if (count_positions(fit.codes) > kMaxPositionsPerFace) {
      return invalid_input("A sheet would hold more than " + std::to_string(kMaxPositionsPerFace) +
                           " pages");
    }
    // The codes may have more positions than there are pages left: 8 positions with 5 pages left
    // take 5. `next` advances by this number, so the loop relies on each fit having at least one
    // position.
    const auto placed =
        static_cast<std::size_t>(std::min<std::uint64_t>(count_positions(fit.codes), rest.size()));
    MonkeySheet sheet{std::move(fit.codes), fit.turned, {}};
    sheet.cells.reserve(placed);
    for (std::size_t i = 0; i < placed; ++i) sheet.cells.push_back(std::move(cells[next + i]));
    next += placed;
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// Step and repeat: one sheet per page, as full of copies as it holds.
Result<std::vector<MonkeySheet>> plan_step_and_repeat(std::vector<PlacedItem> cells,
                                                      const ImposeValues& values) {
  std::vector<MonkeySheet> sheets;
  sheets.reserve(cells.size());
  const SheetFrame frame = frame_of(values);
  for (PlacedItem& cell : cells) {
    const Rectangle box = cell.page.cell_box;
    SheetFit fit = fit_sheet_repeat(box, box, frame, true);
    const std::uint64_t positions = count_positions(fit.codes);
    if (positions > kMaxPositionsPerFace) {
      return invalid_input("A sheet would hold more than " + std::to_string(kMaxPositionsPerFace) +
                           " pages");
    }
    MonkeySheet sheet{std::move(fit.codes), fit.turned, {}};
    sheet.cells.reserve(static_cast<std::size_t>(positions));
    // One clone fewer than the positions, then the original: 9 positions take 8 clones and the
    // cell itself, which can be moved only after the last clone is made.
    for (std::uint64_t i = 1; i < positions; ++i) sheet.cells.push_back(cell.clone());
    sheet.cells.push_back(std::move(cell));
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

Result<InputDoc> write_sheets(corvel::cos::Document doc, std::vector<MonkeySheet> sheets,
                              const ImposeValues& values, const ProgressFn& progress) {
  InputDoc result{std::move(doc), {}};
  std::vector<corvel::cos::Dictionary> pages;
  SheetsState sheets_state;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    if (progress) progress(StepProgress::sheet(static_cast<std::uint32_t>(s)));
    MonkeySheet& sheet = sheets[s];
    // A turned sheet's frame, direction and crop marks must come from the same turned values as
    // its codes, so from here on they are read from `r`.
    const ImposeValues r = sheet.turned ? turned_values(values) : values;
    const bool back = values.double_sided && s % 2 == 1;
    // Right-to-left and being a back each mirror the face, and both together cancel out: a
    // right-to-left front is mirrored, a right-to-left back is not.
    const bool mirrored = (r.direction == PageDirection::RightToLeft) != back;

    // Slot i shows cell i. Built before the supply takes the cells, as the loop needs their count.
    std::vector<PageSlot> slots;
    slots.reserve(sheet.cells.size());
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
      slots.push_back(PageSlot::page(static_cast<std::uint32_t>(i)));
    }
    CellSupply supply(std::move(sheet.cells), std::move(slots));
    std::optional<SheetItem> first = supply.take_xobject();
    FaceLayout layout{frame_of(r), mirrored, sheet.codes, std::nullopt, std::nullopt, {}};
    layout.blanks_on_paper = true;
    std::string content;
    auto face = write_sheet_content(content, std::move(first), supply, layout, r.crop_marks);
    if (!face) return std::move(face).error();

    const PlannedFace planned{r, back, mirrored, sheet.turned};
    auto page = write_planned_face(result.doc, content, std::move(*face), planned,
                                   result.manifest, sheets_state);
    if (!page) return std::move(page).error();
    pages.push_back(std::move(*page));
  }
  // Runs once every sheet is written, and before `pages` is moved into the page tree.
  if (auto tied = corvel::pdf::tie_fields_to_pages(result.doc, pages); !tied) {
    return std::move(tied).error();
  }
  auto installed = corvel::pdf::replace_page_tree(result.doc, std::move(pages),
                                                    corvel::pdf::outermost_fields(
                                                        result.doc, std::move(sheets_state.fields)));
  if (!installed) return std::move(installed).error();
  return result;
}

Result<InputDoc> monkey_planned(InputDoc input, const ImposeValues& values,
                                const ProgressFn& progress, OversizePages* oversize) {
  if (values.page_order == PageOrder::Stack) {
    return invalid_input(
        "monkey() should not be called with PageOrder::Stack.  Instead, call impose().");
  }
  std::vector<InputDoc> inputs;
  inputs.push_back(std::move(input));
  auto placed = pages_to_xobjects(std::move(inputs), [&progress](StepProgress event) {
    if (progress) progress(event);
  });
  if (!placed) return std::move(placed).error();
  if (placed->cells.empty()) return no_pages_to_impose();
  shape_added_blanks(placed->cells, false);
  if (auto ok = apply_bleeds(placed->cells, values.bleeds); !ok) return std::move(ok).error();
  // Measured after the bleeds have set the boxes the planner will use, and before the planner
  // takes the cells.
  if (oversize != nullptr) {
    note_pages_past_sheet(placed->cells, values, frame_of(values), *oversize);
  }
  auto sheets = values.page_order == PageOrder::StepAndRepeat
                    ? plan_step_and_repeat(std::move(placed->cells), values)
                    : plan_sequential(std::move(placed->cells), values);
  if (!sheets) return std::move(sheets).error();
  return write_sheets(std::move(placed->doc), std::move(*sheets), values, progress);
}

}  // namespace

Result<InputDoc> monkey(InputDoc input, const ImposeValues& values, const ProgressFn& progress,
                        OversizePages* oversize) {
  // An allocation failure in any step unwinds to here and becomes an error result; other
  // exceptions pass through. The input has been moved by then and is not given back.
  try {
    return monkey_planned(std::move(input), values, progress, oversize);
  } catch (const std::bad_alloc&) {
    return Error::io(ErrorKind::Other, "out of memory while imposing the sheets");
  }
}

}  // namespace ops
