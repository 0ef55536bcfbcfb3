/*
 * Works out which page or blank fills each position of the imposed faces, as one flat slot list,
 * and the creep of each face of a saddle booklet. plan_page_order first predicts the list's length
 * and refuses a run that is too long, then numbers the cells from 0 and passes them through the
 * repeating, padding and reordering steps that the layout and page order call for. planned_length
 * mirrors those steps branch by branch, so the two must change together. creep_list shares no
 * state with the rest, but follows the sheet order that saddle_order produces.
 */
#include "imposition/sheet_order.h"

#include <algorithm>
#include <string>

#include "steps/step_error.h"
#include "numbers/saturate.h"

namespace ops {
namespace {

using corvel::saturating_add;
using corvel::saturating_mul;

// m must not be 0; plan_page_order rules that out first. For n = 10 and m = 4 the rest is 2, so 2
// is added to give 12.
std::uint64_t round_up(std::uint64_t n, std::uint64_t m) {
  const std::uint64_t rest = n % m;
  return rest == 0 ? n : saturating_add(n, m - rest);
}

std::uint64_t times_of(std::int32_t repeat) {
  return repeat < 1 ? 1 : static_cast<std::uint64_t>(repeat);
}

// The length of the slot list that plan_page_order will build, computed
// without building it (saturating, so the limit check sees any overflow).
std::uint64_t planned_length(std::uint64_t cells, std::uint64_t n, const ImposeValues& v) {
  if (v.layout == ImposeLayout::Saddle) return cells;
  const PageOrder order = v.layout == ImposeLayout::Cards ? PageOrder::StepAndRepeat : v.page_order;
  const std::uint64_t base = v.double_sided ? round_up(cells, 2) : cells;
  const std::uint64_t repeated = saturating_mul(base, times_of(v.repeat));
  switch (order) {
    case PageOrder::StepAndRepeat:
      // The repeat value plays no part here: 3 cells on 4 positions give 12 slots, or 16 when
      // double-sided, as base is then 4.
      return saturating_mul(base, n);
    case PageOrder::Sequential:
      return v.double_sided ? round_up(repeated, saturating_mul(2, n)) : repeated;
    case PageOrder::Stack:
      return round_up(repeated, v.double_sided ? saturating_mul(2, n) : n);
  }
  return repeated;
}

std::vector<PageSlot> repeat_slots(const std::vector<PageSlot>& slots, std::size_t chunk,
                                   std::int32_t repeat) {
  return repeat_groups<PageSlot>(slots, chunk, repeat);
}

}  // namespace

std::vector<PageSlot> pad_to_multiple(std::vector<PageSlot> slots, std::size_t m) {
  if (m == 0) impose_invariant_failed("pad_to_multiple by 0");
  while (slots.size() % m != 0) slots.push_back(PageSlot::blank());
  return slots;
}

// A chunk of 8 gives 7 0 6 1 5 2 4 3, outermost sheet first. The checks between pushes keep the
// two ends from crossing in an odd or short chunk: 3 slots give 2 0 1.
std::vector<PageSlot> saddle_order(std::span<const PageSlot> slots, std::size_t chunk) {
  if (chunk == 0) impose_invariant_failed("chunk size must be non-zero");
  std::vector<PageSlot> out;
  out.reserve(slots.size());
  for (std::size_t start = 0; start < slots.size(); start += chunk) {
    std::size_t first = start;
    std::size_t last = start + std::min(chunk, slots.size() - start);  // one past
    while (first < last) {
      out.push_back(slots[--last]);
      if (first < last) out.push_back(slots[first++]);
      if (first < last) out.push_back(slots[--last]);
      if (first < last) out.push_back(slots[first++]);
    }
  }
  return out;
}

// Expects a length that is a multiple of n, since a remainder would be dropped. Six slots on 2
// positions form stacks of 3 and come out as 0 3 1 4 2 5.
std::vector<PageSlot> cut_and_stack(std::span<const PageSlot> slots, std::size_t n) {
  if (n == 0) impose_invariant_failed("cut_and_stack into 0 stacks");
  const std::size_t stack = slots.size() / n;
  if (stack == 0) impose_invariant_failed("chunk size must be non-zero");
  std::vector<PageSlot> out;
  out.reserve(stack * n);
  for (std::size_t f = 0; f < stack; ++f) {
    for (std::size_t c = 0; c < n; ++c) out.push_back(slots[c * stack + f]);
  }
  return out;
}

std::vector<PageSlot> split_front_back(std::span<const PageSlot> slots, std::size_t n) {
  std::vector<PageSlot> out;
  out.reserve(slots.size() + 2 * n);
  // Marks positions past the end of the input, so that a real blank at the head of a front face
  // does not end the loop.
  const PageSlot none{PageSlot::None, 0};
  std::size_t next = 0;
  std::vector<PageSlot> front;
  std::vector<PageSlot> back;
  while (true) {
    front.clear();
    back.clear();
    for (std::size_t i = 0; i < n; ++i) {
      front.push_back(next < slots.size() ? slots[next] : none);
      ++next;
      back.push_back(next < slots.size() ? slots[next] : none);
      ++next;
    }
    // Six slots with n = 2 give 0 2, 1 3, 4 blank, 5 blank, and the third round stops here. The
    // empty check ends the loop when n is 0.
    if (front.empty() || front.front().kind == PageSlot::None) break;
    for (const auto* face : {&front, &back}) {
      for (PageSlot slot : *face) out.push_back(slot.kind == PageSlot::None ? PageSlot::blank() : slot);
    }
  }
  return out;
}

corvel::Result<std::vector<PageSlot>> plan_page_order(std::uint64_t cells, std::uint64_t n,
                                                      const ImposeValues& v) {
  if (n == 0) impose_invariant_failed("page order for a template without positions");
  const std::uint64_t length = planned_length(cells, n, v);
  if (cells > kMaxSlots || length > kMaxSlots) {
    return step_refusal("The sheets would hold more than " + std::to_string(kMaxSlots) +
                                 " pages; lower repeat or the number of positions per sheet");
  }
  std::vector<PageSlot> slots;
  slots.reserve(static_cast<std::size_t>(cells));
  for (std::uint64_t i = 0; i < cells; ++i) {
    slots.push_back(PageSlot::page(static_cast<std::uint32_t>(i)));
  }
  const std::size_t positions = static_cast<std::size_t>(n);

  if (v.layout == ImposeLayout::Saddle) {
    // Four cells go on a sheet, so 2 sheets per saddle make chunks of 8. The product is taken in
    // 64 bits because it could overflow 32.
    const std::size_t chunk =
        v.sheets_per_saddle >= 1 ? static_cast<std::size_t>(4 * static_cast<std::int64_t>(v.sheets_per_saddle))
                                 : slots.size();
    if (chunk == 0) return slots;  // no cells: nothing to order
    return saddle_order(slots, chunk);
  }
  const PageOrder order = v.layout == ImposeLayout::Cards ? PageOrder::StepAndRepeat : v.page_order;
  // Padding comes before repeating so that groups of 2 stay front and back pairs: 3 pages repeated
  // twice become 0 1 0 1 2 blank 2 blank.
  if (v.double_sided) slots = pad_to_multiple(std::move(slots), 2);
  switch (order) {
    case PageOrder::StepAndRepeat:
      return repeat_groups<PageSlot>(slots, 1, static_cast<std::int64_t>(n));
    case PageOrder::Sequential:
      if (!v.double_sided) return repeat_slots(slots, 1, v.repeat);
      return split_front_back(repeat_slots(slots, 2, v.repeat), positions);
    case PageOrder::Stack: {
      std::vector<PageSlot> repeated;
      // Two single-sided pages, repeat 2, on 2 positions: repeating each page gives faces 0 1 and
      // 0 1, while repeating the whole run gives 0 0 and 1 1, a full set in every stack.
      if (v.new_stack_order) {
        repeated = repeat_slots(slots, v.double_sided ? 2 : 1, v.repeat);
      } else {
        repeated = slots.empty() ? slots : repeat_slots(slots, slots.size(), v.repeat);
      }
      // Double-sided padding makes the stack height even, so a page and its back share a position
      // on consecutive faces.
      repeated = pad_to_multiple(std::move(repeated), v.double_sided ? 2 * positions : positions);
      if (repeated.empty()) return repeated;
      return cut_and_stack(repeated, positions);
    }
  }
  return slots;
}

std::vector<double> creep_list(std::uint64_t cells, std::int32_t sheets_per_saddle,
                               double page_creep, CreepDir dir) {
  const std::uint64_t sheets = cells / 4;
  const std::uint64_t per_saddle =
      sheets_per_saddle >= 1 ? static_cast<std::uint64_t>(sheets_per_saddle) : std::max<std::uint64_t>(sheets, 1);
  std::vector<double> creep;
  creep.reserve(static_cast<std::size_t>(2 * sheets));
  std::vector<double> saddle;
  for (std::uint64_t first = 0; first < sheets; first += per_saddle) {
    const std::uint64_t count = std::min(per_saddle, sheets - first);
    saddle.clear();
    // Creep restarts with each saddle, and both faces of a sheet share a value. Two sheets with a
    // creep of 0.5 give 0.5 0.5 0 0 outward, otherwise 0 0 -0.5 -0.5.
    double running = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      saddle.push_back(running);
      saddle.push_back(running);
      running += page_creep;
    }
    if (dir == CreepDir::Outward) {
      std::reverse(saddle.begin(), saddle.end());
    } else {
      for (double& c : saddle) c = -c;
    }
    creep.insert(creep.end(), saddle.begin(), saddle.end());
  }
  return creep;
}

}  // namespace ops
