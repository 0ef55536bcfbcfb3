#include "imposition/added_blanks.h"

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

namespace ops {
namespace {

// Closer than this is one shape: far below what a cutter shows.
constexpr double kSameShape = 1e-6;

bool same_box(const Rectangle& a, const Rectangle& b) {
  return std::abs(a.x0 - b.x0) <= kSameShape && std::abs(a.y0 - b.y0) <= kSameShape &&
         std::abs(a.x1 - b.x1) <= kSameShape && std::abs(a.y1 - b.y1) <= kSameShape;
}

bool same_blocks(const std::vector<CutBlock>& a, const std::vector<CutBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& [sa, ta] = a[i];
    const auto& [sb, tb] = b[i];
    const double differences[] = {sa.width - sb.width, sa.height - sb.height, ta.a - tb.a,
                                  ta.b - tb.b,         ta.c - tb.c,           ta.d - tb.d,
                                  ta.e - tb.e,         ta.f - tb.f};
    for (double d : differences) {
      if (!(std::abs(d) <= kSameShape)) return false;
    }
  }
  return true;
}

void take_shape(PlacedItem& blank, const PlacedItem& page) {
  if (same_box(blank.page.cell_box, page.page.cell_box) &&
      same_box(blank.page.trim_box, page.page.trim_box) &&
      same_blocks(blank.cut_blocks, page.cut_blocks) && blank.matrix == page.matrix) {
    return;
  }
  blank.page.cell_box = page.page.cell_box;
  blank.page.trim_box = page.page.trim_box;
  blank.cut_blocks = page.cut_blocks;
  blank.matrix = page.matrix;
}

}  // namespace

void shape_added_blanks(std::span<PlacedItem> cells, bool folded) {
  const std::size_t n = cells.size();
  // For every cell, the nearest page before and after it, of any place
  // and on its own side of the fold (every other cell): one walk each way.
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> before(n, kNone), after(n, kNone);
  std::vector<std::size_t> before_side(n, kNone), after_side(n, kNone);
  std::size_t last = kNone;
  std::size_t last_side[2] = {kNone, kNone};
  for (std::size_t i = 0; i < n; ++i) {
    before[i] = last;
    before_side[i] = last_side[i % 2];
    if (!is_added_blank(cells[i])) last = last_side[i % 2] = i;
  }
  if (last == kNone) return;
  last = last_side[0] = last_side[1] = kNone;
  for (std::size_t i = n; i-- > 0;) {
    after[i] = last;
    after_side[i] = last_side[i % 2];
    if (!is_added_blank(cells[i])) last = last_side[i % 2] = i;
  }
  // Every shape is taken from a page, never from a blank that took one.
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_added_blank(cells[i])) continue;
    std::size_t page = kNone;
    for (std::size_t candidate : {folded ? before_side[i] : kNone, folded ? after_side[i] : kNone,
                                  before[i], after[i]}) {
      if (candidate != kNone) {
        page = candidate;
        break;
      }
    }
    take_shape(cells[i], cells[page]);
  }
}

}  // namespace ops
