/*
 * Turns a decoded PNG into one or two zlib streams, colour and alpha. reencode_png opens the
 * decoder, settles from its channel count how each pixel divides, and starts the sinks before the
 * first row is read. Each row then goes through split_row, which fills two scratch strings that
 * are written to the sinks and reused for the next row. Interlaced images differ only in where the
 * rows come from: one decoded buffer instead of single reads. The streams are finished after the
 * last row, and the first error ends the work.
 */
#include "pdf/images/png_reencode.h"

#include <vector>

#include "cos/write/zlib_sink.h"
#include "pdf/images/png_decode.h"

namespace corvel::pdf {
namespace {

// PNG filter type 1: a byte is stored as its difference from the same sample of the pixel to its
// left.
constexpr char kSubFilter = 1;

// Splits one decoded row into its colour samples (Sub-filtered, behind the
// filter byte, into `filtered`) and its alpha samples (into `alpha`).
void split_row(std::string_view row, std::uint32_t channels, std::uint32_t colours,
               std::string& filtered, std::string& alpha) {
  filtered.clear();
  alpha.clear();
  filtered.push_back(kSubFilter);
  const std::size_t pixels = row.size() / channels;
  for (std::size_t x = 0; x < pixels; ++x) {
    const char* pixel = row.data() + x * channels;
    for (std::uint32_t c = 0; c < colours; ++c) {
      // The first pixel has no left neighbour, so 0 is subtracted and its samples are stored as
      // they are.
      const auto left = x == 0 ? 0 : static_cast<unsigned char>((pixel - channels)[c]);
      // The cast back to char keeps the difference modulo 256, as the filter requires: sample 3
      // after 250 gives -247, stored as 9, and a reader gets 3 back from 250 + 9.
      filtered.push_back(static_cast<char>(static_cast<unsigned char>(pixel[c]) - left));
    }
    if (channels != colours) alpha.push_back(pixel[colours]);
  }
}

}  // namespace

Result<ReencodedPng> reencode_png(std::string_view bytes) {
  Result<PngDecoder> decoder = PngDecoder::open(bytes);
  if (!decoder) return std::move(decoder).error();
  const std::uint32_t channels = decoder->channels();
  if (channels < 1 || channels > 4) {
    return Error::io(ErrorKind::InvalidData,
                     "the PNG decoder gave " + std::to_string(channels) + " samples per pixel");
  }
  // Grey and alpha, RGB and alpha: the last sample is the alpha.
  const std::uint32_t colours = channels == 2 || channels == 4 ? channels - 1 : channels;
  const std::size_t row_bytes = decoder->row_bytes();
  const std::uint32_t height = decoder->height();

  ReencodedPng out;
  out.info = PngInfo{decoder->width(), height, 8,
                     static_cast<std::uint8_t>(colours == 1 ? kPngGrey : kPngRgb), 0, 0, 0};
  out.components = static_cast<std::uint8_t>(colours);
  const bool has_alpha = colours != channels;

  // Widened before multiplying, since width times height can exceed 32 bits.
  const std::uint64_t pixels = std::uint64_t{decoder->width()} * height;
  // Sized for the rows, so that the output never moves while it grows.
  Result<std::unique_ptr<cos::ZlibSink>> deflater =
      cos::ZlibSink::start(cos::ZlibLevel::Fastest, pixels * colours + height);
  // The size given above counts one filter byte per row: 100 by 50 RGB pixels need 15,000 + 50
  // bytes.
  if (!deflater) return std::move(deflater).error();
  std::unique_ptr<cos::ZlibSink> alpha_deflater;
  if (has_alpha) {
    Result<std::unique_ptr<cos::ZlibSink>> started =
        cos::ZlibSink::start(cos::ZlibLevel::Fastest, pixels);
    if (!started) return std::move(started).error();
    alpha_deflater = std::move(*started);
  }
  std::string filtered;
  filtered.reserve(1 + std::size_t{decoder->width()} * colours);
  std::string alpha;
  if (has_alpha) alpha.reserve(decoder->width());
  auto add_row = [&](std::string_view row) -> Result<void> {
    split_row(row, channels, colours, filtered, alpha);
    if (Result<void> r = (*deflater)->write(filtered); !r) return r;
    if (has_alpha) return alpha_deflater->write(alpha);
    return ok();
  };
  if (decoder->interlaced()) {
    // The whole image is decoded at once because interlaced passes do not deliver finished rows
    // from top to bottom.
    std::string image(row_bytes * height, '\0');
    if (Result<void> r = decoder->read_image(image); !r) return std::move(r).error();
    for (std::uint32_t y = 0; y < height; ++y) {
      if (Result<void> r = add_row(std::string_view(image).substr(y * row_bytes, row_bytes)); !r) {
        return std::move(r).error();
      }
    }
  } else {
    std::string row(row_bytes, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
      if (Result<void> r = decoder->read_row(row); !r) return std::move(r).error();
      if (Result<void> r = add_row(row); !r) return std::move(r).error();
    }
  }
  Result<std::string> data = (*deflater)->finish();
  if (!data) return std::move(data).error();
  out.image_data = std::move(*data);
  if (has_alpha) {
    Result<std::string> mask = alpha_deflater->finish();
    if (!mask) return std::move(mask).error();
    out.alpha = std::move(*mask);
  }
  return out;
}

}  // namespace corvel::pdf
