/*
 * Builds a PNG wholly in memory, using zlib for both the packing and the checksums. ellipse_png
 * writes raw scanlines, compresses them as one stream and hands the result to put_chunk, which
 * frames each part with big-endian numbers from put_u32.
 */
#include "sticker_raster.h"

#include <zlib.h>

#include <string_view>

namespace ops::fuzz {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void put_chunk(std::string& out, std::string_view type, std::string_view body) {
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  // Taken after the length is written, because a PNG checksum covers the type and body but not the
  // length.
  const std::size_t start = out.size();
  out.append(type);
  out.append(body);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  put_u32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string ellipse_png(std::uint32_t width, std::uint32_t height) {
  std::string rows;
  const double rx = width / 2.0;
  const double ry = height / 2.0;
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back('\0');  // filter type None
    for (std::uint32_t x = 0; x < width; ++x) {
      // Adding 0.5 tests the pixel's centre, which keeps the shape symmetric: at width 4, columns
      // 0 and 3 give -0.75 and 0.75.
      const double dx = (x + 0.5 - rx) / rx;
      const double dy = (y + 0.5 - ry) / ry;
      const bool ink = dx * dx + dy * dy <= 1.0;
      rows.push_back('\0');
      rows.push_back(ink ? '\xff' : '\0');
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
           reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
  // compressBound gave only an upper limit; compress has since stored the real length in
  // packed_size.
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header.append(std::string_view("\x08\x04\x00\x00\x00", 5));  // 8 bits, grey and alpha
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace ops::fuzz
