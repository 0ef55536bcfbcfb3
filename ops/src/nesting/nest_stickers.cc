/*
 * Builds one list of candidates and then fills sheet after sheet with it. In each pass the
 * candidates all start from the same copies left, their records are folded into one winner in
 * candidate order, and the winner's copies left become the start of the next pass. A winner
 * without placements ends the loop. The settings check has to come first: a frame that cannot be
 * nested gives empty records, which the loop would take for finished work.
 */
#include "nesting/nest_stickers.h"

#include <cmath>
#include <string>
#include <utility>

#include "nesting/worker_pool.h"
#include "numbers/saturate.h"
#include "steps/step_error.h"

namespace ops {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;

namespace {

// The order decides ties: reduce_nests takes the later of two equal records, so moving a strategy
// can change which nest is chosen.
constexpr NestStrategy kStrategyOrder[] = {
    NestStrategy::SmallestGapFirst, NestStrategy::SmallestGapFirstRightmost,
    NestStrategy::HighestFirst, NestStrategy::HighestFirstRightmost, NestStrategy::BoundingBoxes};

}  // namespace

// With sheets and 4 rotations this gives 5 strategies x 1 set x 2 orientations = 10 candidates;
// with 3 or fewer there are two sets and so 20. A roll has half as many, as it is never turned.
std::vector<NestCandidate> nest_stickers(const std::vector<ShapeVariant>& variants,
                                         const NestValues& values) {
  const std::uint32_t rotations = values.rotations.value_or(4);
  std::vector<std::vector<std::uint64_t>> sets;
  if (rotations > 3) {
    auto& all = sets.emplace_back();
    for (std::uint64_t i = 0; i < variants.size(); ++i) all.push_back(i);
  } else {
    // Each set keeps one turn, so a single candidate never mixes stickers of turn 0 and turn 90 on
    // a sheet.
    for (std::int16_t turn : {std::int16_t{0}, std::int16_t{90}}) {
      auto& set = sets.emplace_back();
      for (std::uint64_t i = 0; i < variants.size(); ++i) {
        if (variants[i].turn == turn) set.push_back(i);
      }
    }
  }
  std::vector<bool> orientations{false};
  if (values.media_format == MediaFormat::Sheets) orientations.push_back(true);

  std::vector<NestCandidate> candidates;
  for (NestStrategy strategy : kStrategyOrder) {
    for (const auto& set : sets) {
      for (bool turned : orientations) candidates.push_back({set, values, turned, strategy});
    }
  }
  // Built from the finished list and appended after it, so an upright nest wins when it equals a
  // freely rotated one.
  if (rotations > 4) {
    auto upright = upright_candidates(candidates, variants);
    for (auto& c : upright) candidates.push_back(std::move(c));
  }
  return candidates;
}

// Strategy, orientation and values carry over; only the allowed set is replaced. Candidates that
// differed in nothing but that set would become duplicates, which the caller avoids by having a
// single set here.
std::vector<NestCandidate> upright_candidates(const std::vector<NestCandidate>& candidates,
                                              const std::vector<ShapeVariant>& variants) {
  std::vector<std::uint64_t> upright;
  for (std::uint64_t i = 0; i < variants.size(); ++i) {
    if (variants[i].angle == 0) upright.push_back(i);
  }
  std::vector<NestCandidate> out = candidates;
  for (auto& c : out) c.allowed = upright;
  return out;
}

// The tasks of a pass share copies_left read-only; nest_sheet takes it by value, so each task
// counts down its own copy.
NestRecord nest_candidate_task(const StickerShapes& shapes,
                               const std::vector<std::uint64_t>& copies_left,
                               const NestCandidate& candidate) {
  return nest_sheet(shapes, candidate, copies_left);
}

// Of two nests with area 500, one whose lowest sticker sits at 40 beats one at 30, because it uses
// less of the height. If both are at 40, next wins, so the result depends on the argument order.
NestRecord reduce_nests(NestRecord best, NestRecord next) {
  if (next.placed_area > best.placed_area) return next;
  if (next.placed_area == best.placed_area && next.lowest_placement >= best.lowest_placement) {
    return next;
  }
  return best;
}

// Folds strictly from first to last, which keeps ties independent of the order in which the
// workers finished.
Result<std::optional<NestRecord>> reduce_stickers(std::vector<NestRecord> records) {
  if (records.empty()) return Error::msg("Empty list of nests passed to reduce_stickers()");
  NestRecord best = std::move(records.front());
  for (std::size_t i = 1; i < records.size(); ++i) {
    best = reduce_nests(std::move(best), std::move(records[i]));
  }
  if (best.placements.empty()) return std::optional<NestRecord>{};
  return std::optional<NestRecord>{std::move(best)};
}

Result<void> check_nest_settings(const StickerShapes& shapes, const NestValues& values) {
  const double ppp = values.pixels_per_point;
  // The finite test is needed for NaN, which is not <= 0 and would slip through the second
  // comparison.
  if (!std::isfinite(ppp) || ppp <= 0) {
    return step_refusal("pixelsPerPoint is " + display_number(ppp) +
                        "; nesting needs a positive, finite number of pixels per point");
  }
  const bool roll = values.media_format == MediaFormat::Roll;
  if (roll && values.repeat == NestRepeat::FillSheet) {
    return step_refusal(
        "A roll cannot be nested with \"repeat\": \"fillSheet\": an endless roll is never full. "
        "Use \"repeat\": \"copyCount\" with a \"copyCount\".");
  }
  if (shapes.next_placeable_page(0) >= shapes.page_count) {
    return step_refusal("Every page to nest is blank: no page has a visible sticker shape");
  }
  if (values.repeat == NestRepeat::CopyCount) {
    if (values.copy_count == 0) {
      return step_refusal(
          "\"copyCount\" is 0: nothing to nest; give the number of copies of every page");
    }
    // Saturating keeps a huge copyCount from wrapping round to a small product. For 400 pages,
    // 2500 copies make exactly 1000000 and pass, while 2501 are refused.
    if (corvel::saturating_mul(values.copy_count, shapes.page_count) > kMaxNestCopies) {
      return step_refusal("\"copyCount\" " + std::to_string(values.copy_count) + " for " +
                          std::to_string(shapes.page_count) + " pages is more than " +
                          std::to_string(kMaxNestCopies) + " stickers");
    }
  }
  // Checks the same orientations that nest_stickers will try, so for sheets both the upright and
  // the turned frame must be usable.
  for (bool turned : {false, true}) {
    if (turned && roll) break;
    if (auto frame = check_nest_frame(values, turned, shapes.outlines.size()); !frame) {
      return std::move(frame).error();
    }
  }
  return corvel::ok();
}

std::vector<std::uint64_t> first_copies_left(const StickerShapes& shapes,
                                             const NestValues& values) {
  if (values.repeat == NestRepeat::FillSheet) return first_fill_sheet_copies(shapes);
  return std::vector<std::uint64_t>(static_cast<std::size_t>(shapes.page_count), values.copy_count);
}

Result<std::vector<NestRecord>> nest_sheets(const StickerShapes& shapes, const NestValues& values,
                                            std::size_t threads) {
  if (auto ok = check_nest_settings(shapes, values); !ok) return std::move(ok).error();
  const std::vector<NestCandidate> candidates = nest_stickers(shapes.variants, values);
  std::vector<std::uint64_t> copies_left = first_copies_left(shapes, values);
  std::vector<NestRecord> nests;
  for (;;) {
    std::vector<NestRecord> records = run_tasks<NestRecord>(
        candidates.size(), threads,
        [&](std::size_t i) { return nest_candidate_task(shapes, copies_left, candidates[i]); });
    auto best = reduce_stickers(std::move(records));
    if (!best) return std::move(best).error();
    if (!best->has_value()) break;
    // Tested only once a further sheet has received stickers, so a job that needs exactly
    // kMaxNestSheets sheets still succeeds.
    if (nests.size() == kMaxNestSheets) {
      return step_refusal("Nesting stopped after " + std::to_string(kMaxNestSheets) +
                          " sheets with copies still to place");
    }
    // Copied before the record is moved into nests, since the move would take the vector along.
    copies_left = (*best)->copies_left;
    nests.push_back(std::move(**best));
  }
  return nests;
}

}  // namespace ops
