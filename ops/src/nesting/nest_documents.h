#pragma once
// The Nest step as the runner calls it: the nesting passes over the shapes
// of all documents, then the nested sheets.

#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "nesting/oversize_stickers.h"
#include "nesting/sticker_shapes.h"
#include "errors/result.h"
#include "steps/nest_values.h"

namespace ops {

// One document of nested sheets made of the whole list; the shapes are
// taken over. With `oversize`, the stickers larger than the printable area
// are counted into it.
corvel::Result<InputDoc> nest_documents(std::vector<InputDoc> inputs, const NestValues& values,
                                        StickerShapes shapes, const ProgressFn& progress,
                                        OversizeStickers* oversize = nullptr);

}  // namespace ops
