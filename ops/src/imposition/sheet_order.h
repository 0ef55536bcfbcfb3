#pragma once
// The page order of imposed sheets: the list of page slots that fills the
// faces one after another (each face takes as many slots as the template
// has positions), with repeats, saddle order, cut-and-stack and
// front/back pairs, and the creep of every face of a saddle-stitched
// booklet.

#include <cstdint>
#include <span>
#include <vector>

#include "errors/result.h"
#include "imposition/cell_supply.h"
#include "imposition/impose_refusal.h"
#include "selection/run_budget.h"
#include "steps/impose_values.h"

namespace ops {

// A steps file can ask for any number of copies; a step places at most as
// many pages as its memory budget holds cells.
inline constexpr std::uint64_t kMaxSlots = kMaxRunCells;

// Every group of `chunk` consecutive items emitted `times` times in a row
// (times below 1 as 1). A chunk of 0 is a broken invariant. The caller
// bounds items.size() x times.
template <class T>
std::vector<T> repeat_groups(std::span<const T> items, std::size_t chunk, std::int64_t times) {
  if (chunk == 0) impose_invariant_failed("chunk size must be non-zero");
  const std::size_t copies = times < 1 ? 1 : static_cast<std::size_t>(times);
  std::vector<T> out;
  out.reserve(items.size() * copies);
  for (std::size_t start = 0; start < items.size(); start += chunk) {
    const std::size_t end = start + std::min(chunk, items.size() - start);
    for (std::size_t t = 0; t < copies; ++t) {
      for (std::size_t i = start; i < end; ++i) out.push_back(items[i]);
    }
  }
  return out;
}

// Blank slots appended up to a multiple of m (m > 0).
std::vector<PageSlot> pad_to_multiple(std::vector<PageSlot> slots, std::size_t m);

// Within every chunk: last, first, last - 1, first + 1, ... so that each
// folded sheet of a saddle reads in page order.
std::vector<PageSlot> saddle_order(std::span<const PageSlot> slots, std::size_t chunk);

// Position c of face f shows slot c x S + f (S = length / n): every stack
// of cut pieces is in page order.
std::vector<PageSlot> cut_and_stack(std::span<const PageSlot> slots, std::size_t n);

// Faces in pairs, n positions each: the items alternate between the front
// and the back face, so one position of a front and its back shows a pair.
std::vector<PageSlot> split_front_back(std::span<const PageSlot> slots, std::size_t n);

// The slots of a run of `cells` cells on a template of `positions`
// positions (at least 1). A run that would place more than kMaxSlots
// pages is an invalid-input error, found before anything is allocated.
corvel::Result<std::vector<PageSlot>> plan_page_order(std::uint64_t cells, std::uint64_t positions,
                                                      const ImposeValues& values);

// The creep of every face of a booklet of `cells` cells (a multiple of 4).
std::vector<double> creep_list(std::uint64_t cells, std::int32_t sheets_per_saddle,
                               double page_creep, CreepDir dir);

}  // namespace ops
