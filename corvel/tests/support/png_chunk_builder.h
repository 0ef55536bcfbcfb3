#pragma once
// Hand-made PNG files: chunks with their lengths and CRCs computed, so that
// tests can write exactly the damage they need.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvel::testing {

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

inline std::string be32_bytes(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

inline std::string png_chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  return be32_bytes(static_cast<std::uint32_t>(data.size())) + body +
         be32_bytes(static_cast<std::uint32_t>(crc));
}

inline std::string ihdr_data(std::uint32_t w, std::uint32_t h, int depth, int type,
                             int compression = 0, int filter = 0, int interlace = 0) {
  return be32_bytes(w) + be32_bytes(h) + static_cast<char>(depth) + static_cast<char>(type) +
         static_cast<char>(compression) + static_cast<char>(filter) + static_cast<char>(interlace);
}

// Inflates a zlib stream whose decoded size is known.
inline std::string inflate_known(std::string_view data, std::size_t size) {
  std::string out(size, '\0');
  uLongf n = static_cast<uLongf>(size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
    return "<inflate failed>";
  }
  out.resize(n);
  return out;
}

}  // namespace corvel::testing
