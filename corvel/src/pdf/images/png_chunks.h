#pragma once
// The chunks of a PNG file: the signature, every chunk's length and CRC,
// the header (IHDR) and the compressed image data (all IDAT chunks joined).
// Nothing is decompressed here.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/result.h"

namespace corvel::pdf {

// The header chunk's seven fields, in file order.
struct PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t color_type = 0;
  std::uint8_t compression = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;

  friend bool operator==(const PngInfo&, const PngInfo&) = default;
};

struct PngChunks {
  PngInfo info;
  // The zlib stream of filtered rows: every IDAT chunk's data in file order.
  std::string image_data;
  // The data of the transparency chunk (tRNS), empty when there is none.
  std::string transparency;
  // Where each IDAT chunk's data lie in the file: offset and length, in
  // file order.
  std::vector<std::pair<std::size_t, std::size_t>> image_spans;
};

// PNG colour types.
inline constexpr std::uint8_t kPngGrey = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngPalette = 3;
inline constexpr std::uint8_t kPngGreyAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

// Splits the file into chunks (checking the signature, each chunk's length
// and CRC) and collects the header and the image data. A later IHDR chunk
// replaces an earlier one. Fails with "the file signature didn't match the
// expected signature", "the chunk CRC didn't match the expected calculated
// CRC", "a truncated chunk was read", "Error reading IHDR" (a header chunk
// under 13 bytes) or "Missing IHDR.".
// Without `join_image_data`, image_data stays empty (image_spans tell
// where the data lie).
Result<PngChunks> read_png_chunks(std::string_view bytes, bool join_image_data = true);

// Moves the image data of the file `bytes` (at `spans`, as read_png_chunks
// found them) to its front and cuts it there: the file's buffer becomes the
// joined image data, which are then held once rather than twice.
void gather_image_data(std::string& bytes,
                       const std::vector<std::pair<std::size_t, std::size_t>>& spans);

// Checks the header as the PNG format defines it: a colour type and bit
// depth that go together, compression and filter method 0, interlace 0 or
// 1, and a width and height of 1 to 2^31 - 1. The refusal names the field.
Result<void> check_png_info(const PngInfo& info);

}  // namespace corvel::pdf
