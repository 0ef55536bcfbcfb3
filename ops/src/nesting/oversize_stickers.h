#pragma once
// Stickers larger than the printable area. They are no error: nesting gives
// each a sheet of its own, at the top left of the printable area, from where
// it runs into the margins or past the paper's edge. The Nest step counts
// them so that the runner can warn the user, naming the file and the page
// of the first, as for imposed pages larger than their cell.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nesting/nest_sheet.h"
#include "nesting/sticker_shapes.h"
#include "steps/nest_values.h"

namespace ops {

class OversizeStickers {
 public:
  // Counts the placed stickers of `nests` whose outline is larger than the
  // frame it was nested in; the first one counted is remembered.
  void note(const StickerShapes& shapes, const NestValues& values,
            const std::vector<NestRecord>& nests);

  std::uint64_t count() const { return count_; }
  // The page of the first sticker counted, counted from 0 over all the
  // step's documents; none before one is.
  std::optional<std::uint64_t> first_page() const { return first_page_; }

  // "2 stickers are larger than the printable area (600 x 600 in 539.3 x
  // 785.9); they extend past the paper: use larger paper, smaller margins or
  // smaller stickers", the sizes those of the first sticker counted, upright
  // on the sheet; "they reach into the margins" when none runs past the
  // paper. On a roll the area is as long as the sticker.
  std::string describe() const;

 private:
  std::uint64_t count_ = 0;
  std::optional<std::uint64_t> first_page_;
  bool past_paper_ = false;
  double width_ = 0;  // points
  double height_ = 0;
  double room_width_ = 0;
  double room_height_ = 0;
};

}  // namespace ops
