#pragma once
// PNG decoding to 8-bit samples: palette indices become RGB, grey samples of
// 1, 2 or 4 bits are scaled to 8, a transparency chunk becomes an alpha
// channel, 16-bit samples keep their high byte, interlaced images come out
// assembled. No gamma and no colour profile are applied.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "errors/result.h"

namespace corvel::pdf {

// The largest decoded image accepted, in bytes: 1 GiB holds a 16384 x 16384
// RGBA image, far beyond any photo or scan a print job carries, while a
// hostile header could otherwise ask for terabytes.
inline constexpr std::uint64_t kMaxDecodedPngBytes = std::uint64_t{1} << 30;

// Reads one PNG from memory. open() reads the header and sets the
// transformations; the samples are then read row by row (non-interlaced
// images) or all at once.
class PngDecoder {
 public:
  // Fails with the decoder's message for a damaged file, and before any
  // sample is decoded when the decoded size (overflow-checked) is above
  // `max_bytes`.
  static Result<PngDecoder> open(std::string_view bytes,
                                 std::uint64_t max_bytes = kMaxDecodedPngBytes);
  PngDecoder(PngDecoder&&) noexcept;
  PngDecoder& operator=(PngDecoder&&) noexcept;
  ~PngDecoder();

  std::uint32_t width() const;
  std::uint32_t height() const;
  // Samples per pixel after the transformations: 1 grey, 2 grey and alpha,
  // 3 RGB, 4 RGB and alpha.
  std::uint32_t channels() const;
  bool interlaced() const;
  // width x channels.
  std::size_t row_bytes() const;

  // The next row, into `row` of row_bytes(); only for non-interlaced images.
  Result<void> read_row(std::span<char> row);
  // Every row, into `image` of height() x row_bytes().
  Result<void> read_image(std::span<char> image);

  // The decoder's own state (opaque).
  struct State;

 private:
  explicit PngDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The decoded samples of a whole PNG: rows from top to bottom without filter
// bytes, one byte per sample, in the channel order of the PNG.
Result<std::string> decode_png(std::string_view bytes);

}  // namespace corvel::pdf
