#include "geometry/nudge.h"

#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "documents/page_copy.h"
#include "geometry/page_loop.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/transform/page_transform.h"

namespace ops {
namespace {

using corvel::pdf::AncestorStack;
using corvel::pdf::Matrix;

Matrix action_matrix(const NudgeAction& action) {
  if (const auto* turn = std::get_if<NudgeRotate>(&action)) return Matrix::rotation(turn->degrees);
  const auto& shift = std::get<NudgeTranslate>(action);
  return Matrix{1, 0, 0, 1, shift.x, shift.y};
}

// The combined matrix of every page some nudge selects; a page no nudge
// names has no entry, so the memory follows the selections, not the
// page count a file declares.
using NudgeMatrices = std::map<std::uint64_t, Matrix>;

corvel::Result<NudgeMatrices> combine_nudges(const NudgeValues& values, std::uint32_t total) {
  NudgeMatrices matrices;
  for (const Nudge& nudge : values.nudges) {
    auto pages = selected_page_indexes(nudge.page_range, total);
    if (!pages) return std::move(pages).error();
    const Matrix a = action_matrix(nudge.action);
    for (std::uint64_t page : *pages) {
      auto [at, added] = matrices.try_emplace(page, Matrix::identity());
      at->second = Matrix::concat(a, at->second);  // the earlier nudges first
    }
  }
  return matrices;
}

// The nudge `n`, given in shown coordinates about the shown page's centre,
// as a matrix of the page's own user space.
corvel::Result<Matrix> page_transform(corvel::cos::Document& doc, const AncestorStack& stack,
                                      const Matrix& n) {
  auto p = corvel::pdf::page_matrix(doc, stack);
  if (!p) return std::move(p).error();
  auto inverse = p->inverse();
  if (!inverse) return std::move(inverse).error();
  auto visible = corvel::pdf::visible_box(doc, stack);
  if (!visible) return std::move(visible).error();
  const auto shown = visible->transform(*p);
  const double cx = shown.width() / 2;
  const double cy = shown.height() / 2;
  Matrix t = Matrix::concat(Matrix{1, 0, 0, 1, -cx, -cy}, *p);
  t = Matrix::concat(n, t);
  t = Matrix::concat(Matrix{1, 0, 0, 1, cx, cy}, t);
  return Matrix::concat(*inverse, t);
}

}  // namespace

corvel::Result<InputDoc> nudge_pages(InputDoc input, const NudgeValues& values) {
  if (auto refused = refuse_encrypted(input.doc); !refused) return std::move(refused).error();
  if (values.nudges.empty()) return input;
  auto total = range_page_total(input.doc);
  if (!total) return std::move(total).error();
  auto matrices = combine_nudges(values, *total);
  if (!matrices) return std::move(matrices).error();
  std::vector<std::uint64_t> pages;
  for (const auto& [page, n] : *matrices) {
    if (n != Matrix::identity()) pages.push_back(page);
  }
  // Pages whose nudges cancel out count as left alone.
  if (auto held = hold_pages_left_out(input.doc, pages, *total); !held) {
    return std::move(held).error();
  }
  corvel::pdf::TurnedForm form;
  auto changed = change_pages(
      input.doc, std::move(pages), input.manifest,
      [&](corvel::cos::Document& doc, std::uint64_t index,
          AncestorStack& stack) -> corvel::Result<void> {
        auto t = page_transform(doc, stack, matrices->at(index));
        if (!t) return std::move(t).error();
        auto drawn = corvel::pdf::visible_box(doc, stack);
        if (!drawn) return std::move(drawn).error();
        if (auto moved = corvel::pdf::transform_page(doc, stack, *t, form); !moved) return moved;
        return move_cut_blocks(doc, stack, input.manifest, index, *t, *drawn);
      });
  if (!changed) return std::move(changed).error();
  return input;
}

}  // namespace ops
