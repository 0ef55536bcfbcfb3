#include "nesting/oversize_stickers.h"

#include "imposition/oversize_pages.h"

namespace ops {
namespace {

// Where a forced sticker starts, in points from the paper's edges, and the
// room from there to the far edges: upright, it starts at the left and top
// margins; on a turned sheet at the top and right margins; on a roll at
// the left margin, with the roll as long as it needs.
struct StartRoom {
  double width;
  double height;
};

StartRoom room_to_paper_edge(const NestValues& v, bool sheet_turned, double sticker_height) {
  if (v.media_format == MediaFormat::Roll) return {v.roll_width - v.left_margin, sticker_height};
  if (sheet_turned) return {v.paper_width - v.right_margin, v.paper_height - v.top_margin};
  return {v.paper_width - v.left_margin, v.paper_height - v.top_margin};
}

}  // namespace

void OversizeStickers::note(const StickerShapes& shapes, const NestValues& values,
                            const std::vector<NestRecord>& nests) {
  const double ppp = values.pixels_per_point;
  for (const NestRecord& nest : nests) {
    const NestFrame frame = nest_frame(values, nest.sheet_turned);
    for (const Placement& p : nest.placements) {
      if (p.variant >= shapes.variants.size()) continue;
      const StickerOutline& outline = shapes.outlines[shapes.variants[p.variant].outline_id];
      if (outline.width() <= frame.columns && std::int64_t{outline.height} <= frame.ceiling) {
        continue;
      }
      // Upright on the sheet: a turned frame's columns run along its height.
      const double across = static_cast<double>(outline.width()) / ppp;
      const double along = static_cast<double>(outline.height) / ppp;
      const double w = nest.sheet_turned ? along : across;
      const double h = nest.sheet_turned ? across : along;
      const StartRoom room = room_to_paper_edge(values, nest.sheet_turned, h);
      past_paper_ = past_paper_ || larger_than_cell(w, h, room.width, room.height);
      if (count_++ > 0) continue;
      first_page_ = shapes.variants[p.variant].page;
      width_ = w;
      height_ = h;
      const bool roll = values.media_format == MediaFormat::Roll;
      const double margins_x = values.left_margin + values.right_margin;
      room_width_ = (roll ? values.roll_width : values.paper_width) - margins_x;
      room_height_ = roll ? h : values.paper_height - values.top_margin - values.bottom_margin;
    }
  }
}

std::string OversizeStickers::describe() const {
  const std::string sizes = " " + sizes_in_room(width_, height_, room_width_, room_height_) + "; ";
  const std::string where = past_paper_ ? " past the paper" : " into the margins";
  const std::string advice = ": use larger paper, smaller margins or smaller stickers";
  if (count_ == 1) {
    return "1 sticker is larger than the printable area" + sizes +
           (past_paper_ ? "it extends" : "it reaches") + where + advice;
  }
  return std::to_string(count_) + " stickers are larger than the printable area" + sizes +
         (past_paper_ ? "they extend" : "they reach") + where + advice;
}

}  // namespace ops
