#pragma once
// The page outlines that the sticker preparation hands to a Nest step.
// Sticker nesting fills this record in; the runner only moves it and needs
// its empty value.

namespace ops {

struct StickerShapes {
  bool operator==(const StickerShapes&) const = default;
};

}  // namespace ops
