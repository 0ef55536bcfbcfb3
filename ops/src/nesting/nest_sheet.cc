/*
 * Fills one sheet greedily with sticker outlines, in whole pixels, from the ceiling down. The
 * state is a frontier, which holds for each column the height up to which it is still free, and a
 * table of fits cached per outline and column. nest_sheet() takes the best fit among the allowed
 * variants, lowers the frontier through place_outline() and forgets the fits this may have
 * changed, until nothing fits. check_nest_frame() has to accept the frame before the table is
 * allocated. The copies still to place go out in the record.
 */
#include "nesting/nest_sheet.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "cos/objects/number.h"
#include "steps/step_error.h"
#include "numbers/saturate.h"

namespace ops {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;

namespace {

// The score of the forced placement: above any real gap score.
constexpr std::int64_t kForcedScore = 9007199254740991;  // 2^53 - 1

// Unknown marks an entry to be computed again; NoFit is cached just like Fits, so a failed
// position is not retried until the frontier near it changes.
enum class Fit : std::uint8_t { Unknown, Fits, NoFit };

// `y` is the highest position the frontier allows, and `score` the number of empty pixels left
// between the outline's tops and the frontier, so lower is better.
struct FitEntry {
  std::int64_t score = 0;
  std::int32_t y = 0;
  Fit state = Fit::Unknown;
};

// `variant` is an index into the shapes' variants, not an outline id, since the page to count down
// is known only from the variant.
struct Best {
  std::int64_t score = 0;
  std::uint32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t variant = 0;
};

// Whether a fitting position beats the best so far, by the strategy's keys.
// Scores are compared in full; on a full tie the best so far stays.
bool is_better(NestStrategy strategy, std::int64_t score, std::int32_t y, std::uint32_t x,
               const Best& best) {
  // Strategies that do not compare x keep the leftmost of equal positions of one outline, because
  // columns are tried from left to right.
  switch (strategy) {
    case NestStrategy::HighestFirst:
    case NestStrategy::BoundingBoxes:
      if (y != best.y) return y > best.y;
      return score < best.score;
    case NestStrategy::SmallestGapFirst:
      if (score != best.score) return score < best.score;
      return y > best.y;
    case NestStrategy::HighestFirstRightmost:
      if (y != best.y) return y > best.y;
      if (score != best.score) return score < best.score;
      return x > best.x;
    // Leaves the switch for the comparisons below it, which are this strategy's keys: gap, then
    // height, then the rightmost column.
    case NestStrategy::SmallestGapFirstRightmost:
      break;
  }
  if (score != best.score) return score < best.score;
  if (y != best.y) return y > best.y;
  return x > best.x;
}

// A page beyond the end of the list has no copies, so the list may be shorter than the number of
// pages.
bool may_place(const std::vector<std::uint64_t>& copies_left, std::uint64_t page) {
  return page < copies_left.size() && copies_left[page] != 0;
}

// The fit of `outline` (width >= 1) with column 0 at column k.
FitEntry fit_at(const std::vector<std::int32_t>& frontier, std::size_t k,
                const StickerOutline& outline) {
  // The caller must ensure k + w <= frontier.size(); the loop reads the frontier without a check.
  const std::size_t w = outline.width();
  std::int64_t sum = 0;
  std::int64_t lowest = INT64_MAX;
  for (std::size_t i = 0; i < w; ++i) {
    // `d` is how high the outline may sit as far as this column goes. Below zero, it would have to
    // sink under the sheet's lower edge, so one such column rules the position out.
    const std::int64_t d = std::int64_t{frontier[k + i]} - outline.tops[i];
    if (d < 0) return {0, 0, Fit::NoFit};
    sum += d;
    lowest = std::min(lowest, d);
  }
  // The tightest column sets y, and the rest of each `d` is gap. Frontier {10, 8} and tops {3, 2}
  // give d of 7 and 6, so y is 6 and the score 13 - 2 * 6 = 1.
  return {sum - static_cast<std::int64_t>(w) * lowest, static_cast<std::int32_t>(lowest),
          Fit::Fits};
}

std::uint64_t truncate_pixels(double points, double ppp) {
  return corvel::saturating_cast<std::uint64_t>(points * ppp);
}

}  // namespace

NestFrame nest_frame(const NestValues& v, bool sheet_turned) {
  const double ppp = v.pixels_per_point;
  const bool roll = v.media_format == MediaFormat::Roll;
  const double width = roll ? v.roll_width : v.paper_width;
  const std::uint64_t u = truncate_pixels(width - v.left_margin - v.right_margin, ppp);
  const std::uint64_t h = truncate_pixels(v.paper_height - v.bottom_margin - v.top_margin, ppp);
  NestFrame frame;
  // Turned, the columns run along the paper's height and the ceiling comes from its width,
  // matching the swapped frame that the sheet writer uses.
  if (sheet_turned) {
    frame.columns = h;
    // Limited before the cast, since a larger unsigned value would turn negative as a signed one.
    frame.ceiling = static_cast<std::int64_t>(std::min<std::uint64_t>(u, INT64_MAX));
  } else {
    frame.columns = u;
    frame.ceiling =
        roll ? kRollCeiling : static_cast<std::int64_t>(std::min<std::uint64_t>(h, INT64_MAX));
  }
  // Adding just under 1 before the cast rounds up, so stickers never get less than the padding
  // asked for: 4.5 pixels become 5, while exactly 4 stay 4. Negative padding counts as 0.
  frame.padding = corvel::saturating_cast<std::int32_t>(std::max(v.padding, 0.0) * ppp + 0.9999999);
  frame.padding = std::max(frame.padding, 0);
  return frame;
}

Result<void> check_nest_frame(const NestValues& values, bool sheet_turned,
                              std::uint64_t outline_count) {
  const NestFrame frame = nest_frame(values, sheet_turned);
  const auto refuse = [&](std::string what, std::uint64_t pixels) {
    return step_refusal("The usable " + what + " of the " + (sheet_turned ? "turned " : "") +
                         "sheet is " + std::to_string(pixels) + " pixels at pixelsPerPoint " +
                         display_number(values.pixels_per_point) + "; nesting needs 1 to " +
                         std::to_string(kMaxNestSide) + " pixels");
  };
  if (frame.columns < 1 || frame.columns > kMaxNestSide) return refuse("width", frame.columns);
  // The roll ceiling is exempt from the side limit; any other ceiling must lie within it, just
  // like the width.
  if (frame.ceiling != kRollCeiling &&
      (frame.ceiling < 1 || frame.ceiling > std::int64_t{kMaxNestSide})) {
    return refuse("height", static_cast<std::uint64_t>(std::max<std::int64_t>(frame.ceiling, 0)));
  }
  // The product is the number of entries nest_sheet() allocates. It saturates, so a huge count
  // cannot wrap around to a small number and pass.
  if (corvel::saturating_mul(outline_count, frame.columns) > kMaxFitEntries) {
    return step_refusal(std::to_string(outline_count) + " sticker outlines on a sheet " +
                         std::to_string(frame.columns) + " pixels wide are more than " +
                         std::to_string(kMaxFitEntries) +
                         " outline positions; use fewer rotations or a smaller pixelsPerPoint");
  }
  return corvel::ok();
}

std::vector<std::uint64_t> first_fill_sheet_copies(const StickerShapes& shapes) {
  const std::uint64_t first = shapes.next_placeable_page(0);
  // Pages before the first placeable one get 0 copies: if that is page 2, the list is {0, 0,
  // kFillSheetCopies}. The page being filled is the last element, which nest_sheet() relies on.
  std::vector<std::uint64_t> copies(first, 0);
  copies.push_back(kFillSheetCopies);
  return copies;
}

// Works in two passes: the outline's own columns drop to its underside, then these and up to
// `padding` columns on either side drop further to keep the distance. Both passes take minimums,
// so the frontier never rises.
void place_outline(std::vector<std::int32_t>& frontier, std::uint32_t x, std::int32_t y,
                   const StickerOutline& outline, std::int32_t padding) {
  const std::int64_t columns = static_cast<std::int64_t>(frontier.size());
  const std::int64_t w = static_cast<std::int64_t>(outline.width());
  const std::int64_t left = x;
  const std::int64_t right = std::min(left + w, columns);  // one past the outline's last column
  // A column without ink inside the outline keeps its frontier: taking its
  // bottom (which lies at or above its top) would raise the frontier over
  // stickers placed earlier.
  for (std::int64_t c = left; c < right; ++c) {
    // The underside of the sticker in this column: placed at y 6 with a bottom of 1, it leaves the
    // column free up to 7.
    const std::int64_t under =
        std::int64_t{y} + outline.bottoms[static_cast<std::size_t>(c - left)];
    frontier[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(
        std::min<std::int64_t>(frontier[static_cast<std::size_t>(c)], under));
  }
  if (right <= left) return;
  const std::int64_t p = padding;
  // The padding reaches p columns past either side, cut off at the edges of the sheet.
  const std::int64_t lo = std::max<std::int64_t>(left - p, 0);
  const std::int64_t hi = std::min(columns, left + w + p);
  // Column j takes the lowest frontier of the outline's columns within p of
  // it, lowered by p: a sliding-window minimum over [j - p, j + p] clipped to
  // the outline's columns.
  std::vector<std::int32_t> lowered(static_cast<std::size_t>(std::max<std::int64_t>(hi - lo, 0)));
  std::deque<std::int64_t> window;  // columns whose frontier increases front to back
  std::int64_t next = left;
  for (std::int64_t j = lo; j < hi; ++j) {
    const std::int64_t from = std::max(j - p, left);
    const std::int64_t to = std::min(j + p, right - 1);
    // `next` only moves forward, so each column enters the window once and the work does not grow
    // with the padding.
    for (; next <= to; ++next) {
      // An earlier column that is not lower than the new one can go: the new one stays in the
      // window longer, so the earlier one can never be the minimum again.
      while (!window.empty() && frontier[static_cast<std::size_t>(window.back())] >=
                                    frontier[static_cast<std::size_t>(next)]) {
        window.pop_back();
      }
      window.push_back(next);
    }
    while (!window.empty() && window.front() < from) window.pop_front();
    std::int64_t value = 0;
    if (from <= to && !window.empty()) {
      // The front of the window is the minimum. With padding 1 and outline columns 5 and 6 at 7
      // and 4, columns 4 to 7 get 6, 3, 3 and 3. The floor of 0 keeps the frontier on the sheet.
      value = std::max<std::int64_t>(frontier[static_cast<std::size_t>(window.front())] - p, 0);
    }
    lowered[static_cast<std::size_t>(j - lo)] = static_cast<std::int32_t>(value);
  }
  // Written back only now, because the window above still reads the frontier; lowering it in place
  // would subtract the padding again from neighbouring columns.
  for (std::int64_t j = lo; j < hi; ++j) {
    auto& f = frontier[static_cast<std::size_t>(j)];
    f = std::min(f, lowered[static_cast<std::size_t>(j - lo)]);
  }
}

NestRecord nest_sheet(const StickerShapes& shapes, const NestCandidate& candidate,
                      std::vector<std::uint64_t> copies_left) {
  NestRecord record;
  record.sheet_turned = candidate.sheet_turned;
  const NestValues& values = candidate.values;
  // A frame that is refused gives a record without placements and with the copies unchanged; the
  // reason is not passed on.
  if (!check_nest_frame(values, candidate.sheet_turned, shapes.outlines.size())) {
    record.copies_left = std::move(copies_left);
    return record;
  }
  const NestFrame frame = nest_frame(values, candidate.sheet_turned);
  const auto columns = static_cast<std::size_t>(frame.columns);
  const std::int32_t padding = frame.padding;

  std::vector<StickerOutline> boxes;
  // The boxes keep the order of the outlines, so a variant's outline_id indexes either list.
  if (candidate.strategy == NestStrategy::BoundingBoxes) {
    boxes.reserve(shapes.outlines.size());
    for (const StickerOutline& o : shapes.outlines) boxes.push_back(o.bounding_box());
  }
  const std::vector<StickerOutline>& outlines = candidate.strategy == NestStrategy::BoundingBoxes ? boxes : shapes.outlines;

  std::vector<std::int32_t> frontier(columns, static_cast<std::int32_t>(frame.ceiling));
  // One row per outline, each `columns` long, so the entry for outline id and column k is at id *
  // columns + k. All start as Unknown.
  std::vector<FitEntry> fits(outlines.size() * columns);
  std::vector<std::uint8_t> seen(outlines.size(), 0);

  for (;;) {
    std::fill(seen.begin(), seen.end(), std::uint8_t{0});
    std::optional<Best> best;
    for (std::uint64_t index : candidate.allowed) {
      if (index >= shapes.variants.size()) continue;
      const ShapeVariant& variant = shapes.variants[index];
      // Must come before the outline is marked as seen: a page with no copies left would otherwise
      // hide another page that shares its outline.
      if (!may_place(copies_left, variant.page)) continue;
      const std::uint64_t id = variant.outline_id;
      // Variants with the same outline fit alike, so only the first in the order of `allowed` that
      // still has copies is tried in a round.
      if (seen[id] != 0) continue;
      seen[id] = 1;
      const StickerOutline& outline = outlines[id];
      // An outline without ink would fit anywhere and cover nothing.
      if (outline.area == 0 || outline.width() == 0) continue;
      const std::size_t w = outline.width();
      if (w > columns) continue;
      FitEntry* row = fits.data() + id * columns;
      // The bound keeps the whole outline within the sheet, as fit_at() requires.
      for (std::size_t k = 0; k + w <= columns; ++k) {
        if (row[k].state == Fit::Unknown) row[k] = fit_at(frontier, k, outline);
        if (row[k].state != Fit::Fits) continue;
        const auto x = static_cast<std::uint32_t>(k);
        if (!best || is_better(candidate.strategy, row[k].score, row[k].y, x, *best)) {
          best = Best{row[k].score, x, row[k].y, index};
        }
      }
    }
    // Ends the sheet when the copies have run out or no remaining outline fits; each round before
    // it uses up one copy.
    if (!best) break;

    const ShapeVariant& variant = shapes.variants[best->variant];
    const StickerOutline& outline = outlines[variant.outline_id];
    record.placements.push_back({best->score, best->x, best->y, best->variant});
    --copies_left[variant.page];
    place_outline(frontier, best->x, best->y, outline, padding);
    record.placed_area += outline.area;

    // The range of columns that place_outline() may just have lowered; it must cover the same
    // padding, or stale fits would let stickers overlap.
    const std::int64_t p = padding;
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t{best->x} - p, 0);
    const std::int64_t hi = std::min<std::int64_t>(
        static_cast<std::int64_t>(columns),
        std::int64_t{best->x} + p + static_cast<std::int64_t>(outline.width()));
    for (std::size_t o = 0; o < outlines.size(); ++o) {
      // A position is affected if its outline reaches into that range, so the reset starts one
      // outline width before it. With lo 8, hi 16 and width 3, it clears 5 to 15; position 5
      // covers only 5 to 7 and is cleared needlessly but harmlessly.
      const std::int64_t from =
          std::max<std::int64_t>(lo - static_cast<std::int64_t>(outlines[o].width()), 0);
      FitEntry* row = fits.data() + o * columns;
      for (std::int64_t k = from; k < hi; ++k) row[k].state = Fit::Unknown;
    }
  }

  if (record.placements.empty()) {
    // Takes the first variant with ink and copies left, whatever its size. Nothing was placed, so
    // the frontier is still at the ceiling: a height of 130 under a ceiling of 100 gives y = -30.
    // Using up a copy here lets the following sheets move on to other stickers.
    for (std::uint64_t index : candidate.allowed) {
      if (index >= shapes.variants.size()) continue;
      const ShapeVariant& variant = shapes.variants[index];
      const StickerOutline& outline = outlines[variant.outline_id];
      if (!may_place(copies_left, variant.page) || outline.area == 0) continue;
      // Larger than the sheet: it gets a sheet of its own, at the top left.
      // It adds no placed area, so any candidate that fits a sticker wins.
      record.placements.push_back(
          {kForcedScore, 0, static_cast<std::int32_t>(std::int64_t{frontier[0]} - outline.height),
           index});
      --copies_left[variant.page];
      break;
    }
  }

  // An empty list has no minimum to point at, so the field then keeps its default.
  if (!record.placements.empty()) {
    record.lowest_placement =
        std::min_element(record.placements.begin(), record.placements.end(),
                         [](const Placement& a, const Placement& b) { return a.y < b.y; })
            ->y;
  }

  if (values.repeat == NestRepeat::FillSheet) {
    // The page just filled is done; the next placeable page comes up.
    if (!copies_left.empty()) copies_left.back() = 0;
    // The size of the list is the index of the next page to consider. From {0, 0, n}, if page 4 is
    // the next placeable one, the list becomes {0, 0, 0, 0, kFillSheetCopies}; if there is none,
    // it stays all zeros.
    const std::uint64_t next = shapes.next_placeable_page(copies_left.size());
    if (next < shapes.page_count) {
      copies_left.resize(static_cast<std::size_t>(next), 0);
      copies_left.push_back(kFillSheetCopies);
    }
  }
  record.copies_left = std::move(copies_left);
  return record;
}

}  // namespace ops
