/*
 * Nests the shapes first and then draws the resulting sheets, returning the error of whichever
 * pass fails. Oversize stickers are noted only after both have succeeded, so a failed step adds
 * nothing to `oversize`.
 */
#include "nesting/nest_documents.h"

#include "nesting/impose_stickers.h"
#include "nesting/nest_stickers.h"
#include "nesting/worker_pool.h"

namespace ops {

corvel::Result<InputDoc> nest_documents(std::vector<InputDoc> inputs, const NestValues& values,
                                        StickerShapes shapes, const ProgressFn& progress,
                                        OversizeStickers* oversize) {
  auto nests = nest_sheets(shapes, values, worker_threads());
  if (!nests) return std::move(nests).error();
  auto imposed = impose_stickers(std::move(inputs), values, shapes, *nests, progress);
  if (imposed && oversize != nullptr) oversize->note(shapes, values, *nests);
  return imposed;
}

}  // namespace ops
