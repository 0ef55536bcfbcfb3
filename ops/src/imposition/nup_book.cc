/*
 * Imposes a document two-up several times over, each stage taking the whole output of the stage
 * before as its input; an "nup" of 8 takes three stages. The order of calls matters: the memory
 * estimate comes before the padding, the padding before the first stage, and within a stage the
 * turn comes before the boxes are evened out, because the next stage pulls its bleed from the
 * document. The first failing call ends the step with its error.
 */
#include "imposition/nup_book.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_walk.h"
#include "imposition/impose.h"
#include "imposition/impose_refusal.h"
#include "geometry/page_loop.h"
#include "selection/page_range_language.h"
#include "geometry/rotate.h"
#include "selection/run_budget.h"
#include "page_list/shuffle.h"
#include "numbers/saturate.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {
namespace {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;
using corvel::pdf::AncestorStack;
using corvel::pdf::Rectangle;

// Every stage imposes on this paper; the box pass sets the real sheet.
constexpr double kStagePaper = 100;

// The largest of the values, NaN left out; 0 when none is a number.
double largest(std::initializer_list<double> values) {
  double out = 0;
  // Tells "nothing seen yet" from a real 0, so that negative values alone give the largest of
  // them: -3 and -5 give -3.
  bool any = false;
  for (double v : values) {
    if (std::isnan(v)) continue;
    out = any ? std::max(out, v) : v;
    any = true;
  }
  return out;
}

ImposeValues stage_values(const NupBookValues& v, std::uint32_t stage, std::uint32_t stages) {
  ImposeValues s;
  s.paper_width = kStagePaper;
  s.paper_height = kStagePaper;
  s.left_margin = v.left_margin;
  s.top_margin = v.top_margin;
  s.horizontal_gutter_width = 0;
  s.repeat = 1;
  s.columns = 2;
  s.rows = 1;
  s.layout = ImposeLayout::Saddle;
  s.page_order = PageOrder::Sequential;
  s.double_sided = true;
  s.new_stack_order = true;
  s.fill_last_saddle = true;
  s.center = true;
  s.creep_dir = v.creep_dir;
  s.direction = v.direction;
  s.scale = false;
  s.preserve_aspect_ratio = true;
  // Off only when the last stage has an even index: with an "nup" of 2 (one stage) or 8 (three)
  // the last stage has it off, with 4 (two stages) every stage keeps it on.
  s.rotate_booklet = !(stage + 1 == stages && stage % 2 == 0);
  // Halves with each stage: an "nup" of 8 gives 4, 2 and 1. Nested binding replaces the first
  // value below.
  s.sheets_per_saddle = v.nup >> (stage + 1);
  if (stage == 0) {
    s.vertical_gutter_width = v.binding_gutter_width;
    s.page_creep = v.binding_gutter_creep;
    s.bleeds = v.bleeds;
    s.crop_marks = v.crop_marks;
    if (v.binding == Binding::Nested) s.sheets_per_saddle = 0;
  } else {
    s.vertical_gutter_width = v.other_gutter_width;
    s.page_creep = v.other_gutter_creep;
    // Later stages pair finished sheets: no marks, the bleed is what the
    // sheets already show around their trim.
    s.bleeds = BleedValues{Bleeds::PullFromDoc, 0, 0};
    s.crop_marks = CropMarkValues{};
  }
  // Set after both branches, since each of them replaces `crop_marks` as a whole.
  s.crop_marks.marks_in_gutters = false;
  return s;
}

Result<Rectangle> own_trim_box(corvel::cos::Document& doc, std::uint64_t index,
                               const AncestorStack& stack) {
  // A TrimBox on a parent node does not count, and an empty stack is treated as a missing box.
  const corvel::cos::Object* trim = stack.empty() ? nullptr : stack.page().get("TrimBox");
  if (trim == nullptr) {
    return invalid_input("Sheet " + std::to_string(index + 1) + " has no TrimBox of its own");
  }
  return Rectangle::from_object(doc, *trim);
}

// Grows every sheet's TrimBox about its centre to the largest width and
// height of them all and puts a MediaBox `mx`, `my` beyond it; the manifest
// then records that MediaBox.
Result<void> common_trim(InputDoc& current, double mx, double my) {
  // Two passes: no sheet can be grown before the largest width and height are known, and these may
  // come from different sheets.
  double w_max = 0;
  double h_max = 0;
  auto measured = corvel::pdf::visit_all_pages(
      current.doc,
      [&](corvel::cos::Document& doc, std::uint64_t index, corvel::cos::Id,
          const AncestorStack& stack) -> Result<void> {
        auto trim = own_trim_box(doc, index, stack);
        if (!trim) return std::move(trim).error();
        w_max = std::max(w_max, trim->x1 - trim->x0);
        h_max = std::max(h_max, trim->y1 - trim->y0);
        return corvel::ok();
      });
  if (!measured) return measured;
  std::vector<std::uint64_t> all(current.manifest.size());
  std::iota(all.begin(), all.end(), std::uint64_t{0});
  std::vector<ManifestPage>& manifest = current.manifest;
  return change_pages(
      current.doc, std::move(all),
      [&](corvel::cos::Document& doc, std::uint64_t index, AncestorStack& stack) -> Result<void> {
        auto trim = own_trim_box(doc, index, stack);
        if (!trim) return std::move(trim).error();
        // Half the missing size goes to each side: with a largest width of 210, a trim from 10 to
        // 210 gets dx = 5 and becomes 5 to 215, its centre still at 110.
        const double dx = (w_max - (trim->x1 - trim->x0)) / 2;
        const double dy = (h_max - (trim->y1 - trim->y0)) / 2;
        const Rectangle grown{trim->x0 - dx, trim->y0 - dy, trim->x1 + dx, trim->y1 + dy};
        const Rectangle media{grown.x0 - mx, grown.y0 - my, grown.x1 + mx, grown.y1 + my};
        corvel::cos::Dictionary& page = stack.page_mut();
        corvel::pdf::set_rectangle(page, "TrimBox", grown);
        corvel::pdf::set_rectangle(page, "MediaBox", media);
        if (index < manifest.size()) manifest[index].media_box = manifest_media_box(media);
        return corvel::ok();
      });
}

Result<void> nup_book_fits(std::uint64_t pages, std::uint64_t padded, std::uint32_t stages,
                           std::int32_t nup) {
  // Every padded page counts once per stage and once more: 32 pages in 3 stages make 128 cells. An
  // overflowing product saturates and stays huge instead of wrapping to a small number that would
  // pass the limit.
  const std::uint64_t cells = corvel::saturating_mul(padded, std::uint64_t{stages} + 1);
  if (padded <= kMaxRunPages && cells <= kMaxRunCells) return corvel::ok();
  const std::uint64_t megabytes =
      corvel::saturating_add(corvel::saturating_mul(padded, kPageBytes),
                             corvel::saturating_mul(cells, kCellBytes)) >>
      20;
  return invalid_input("NupBook with an \"nup\" of " + std::to_string(nup) + " pads " +
                       std::to_string(pages) + (pages == 1 ? " page to " : " pages to ") + std::to_string(padded) +
                       " and imposes them in " + std::to_string(stages) +
                       " stages, which would need about " + std::to_string(megabytes) +
                       " MB, more than the " + std::to_string(kStepMemoryBudget >> 20) +
                       " MB a step may use");
}

}  // namespace

Result<InputDoc> nup_book(InputDoc input, const NupBookValues& values, const ProgressFn& progress) {
  // Comes first: an "nup" of 0 would make `unit` 0 and the remainder below a division by zero.
  if (values.nup < 1) {
    return invalid_input("NupBook needs an \"nup\" of at least 1 (found " +
                         std::to_string(values.nup) + ")");
  }
  auto counted = range_page_total(input.doc);
  if (!counted) return std::move(counted).error();
  const std::uint64_t pages = *counted;
  if (pages == 0) return invalid_input("NupBook found no pages in the document");

  // A full sheet has two sides of "nup" pages: 10 pages with an "nup" of 4 have a unit of 8 and a
  // rest of 2, and are padded to 16.
  const std::uint64_t unit = 2 * static_cast<std::uint64_t>(values.nup);
  const std::uint64_t rest = pages % unit;
  const std::uint64_t padded = rest == 0 ? pages : pages + (unit - rest);
  // The number of doublings: 4 is 100 in binary, three bits wide, and gives 2; 1 gives 0, and the
  // stage loop is then skipped.
  const auto stages =
      static_cast<std::uint32_t>(std::bit_width(static_cast<std::uint32_t>(values.nup)) - 1);
  // Every stage imposes the sheets of the one before as Form XObjects that
  // draw all the pages under them: the step holds about every padded page
  // once per stage, and refuses before padding when that does not fit.
  if (auto fits = nup_book_fits(pages, padded, stages, values.nup); !fits) {
    return std::move(fits).error();
  }
  if (rest != 0) {
    // For 10 pages padded to 16 the range text is "1 - 10, 6 * x": all pages in order, then 6
    // blanks.
    auto padded_doc = shuffle_pages(std::move(input), "1 - " + std::to_string(pages) + ", " +
                                                          std::to_string(padded - pages) + " * x");
    if (!padded_doc) return padded_doc;
    input = std::move(*padded_doc);
  }

  // How far the MediaBox reaches past the trim between stages: as far as the widest gutter, margin
  // or crop mark, the marks counting only when they are on.
  const double inner = largest({values.binding_gutter_width, values.other_gutter_width,
                                values.top_margin, values.left_margin,
                                values.crop_marks.crop_marks ? values.crop_marks.line_length +
                                                                   values.crop_marks.line_distance
                                                             : 0.0});
  for (std::uint32_t stage = 0; stage < stages; ++stage) {
    std::vector<InputDoc> one;
    one.push_back(std::move(input));
    auto imposed = impose(std::move(one), stage_values(values, stage, stages), progress);
    if (!imposed) return imposed;
    input = std::move(*imposed);
    if (stage == 0) {
      for (ManifestPage& page : input.manifest) page.merge_cut_blocks();
    }
    const bool odd = stage % 2 == 1;
    if (odd) {
      auto turned = rotate_pages(std::move(input), RotateValues{180, "all"});
      if (!turned) return turned;
      input = std::move(*turned);
    }
    // Only the last stage uses the plain margins. On an odd last stage they change places: left 10
    // and top 20 give mx = 20 and my = 10.
    double mx = inner;
    double my = inner;
    if (stage + 1 == stages) {
      mx = odd ? values.top_margin : values.left_margin;
      my = odd ? values.left_margin : values.top_margin;
    }
    if (auto boxed = common_trim(input, mx, my); !boxed) return std::move(boxed).error();
  }
  return input;
}

}  // namespace ops
