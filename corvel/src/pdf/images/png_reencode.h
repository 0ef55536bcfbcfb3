#pragma once
// The re-encode route of PNG pages: an image that a PDF cannot show from its
// own compressed data (palette, alpha channel, interlacing) is decoded to
// 8-bit samples, its alpha channel split off, and its colour samples
// compressed again as non-interlaced PNG image data (every row filtered with
// Sub), which a PDF reads with the PNG predictor.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/images/png_chunks.h"
#include "errors/result.h"

namespace corvel::pdf {

struct ReencodedPng {
  // 8 bits, colour type grey (0) or RGB (2), not interlaced.
  PngInfo info;
  // The zlib stream of the filtered colour rows.
  std::string image_data;
  // The zlib stream of the alpha plane (one byte per pixel, rows top to
  // bottom); empty when the decoded image has no alpha channel (a
  // transparency chunk gives it one).
  std::string alpha;
  // 1 (grey) or 3 (RGB).
  std::uint8_t components = 0;
};

// Decodes the PNG file `bytes` and encodes its colour samples again. The
// samples are split by the channel count the decoder produces, so palette
// and colour-key transparency come out as an alpha plane too. Works row by
// row on non-interlaced images; an interlaced one is held decoded once.
Result<ReencodedPng> reencode_png(std::string_view bytes);

}  // namespace corvel::pdf
