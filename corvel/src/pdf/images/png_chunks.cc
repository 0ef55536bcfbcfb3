/*
 * Cuts a PNG into CRC-checked chunks, then picks out the header, the transparency data and the
 * place of the compressed image data. The chunk list holds views into the input and lives only
 * during the read; the result has its own strings, plus offsets into the file. With those offsets
 * the file's buffer can later be turned into the joined image data in place, after which they no
 * longer match it. Reading does not judge the header values; that is a separate check to run
 * before relying on them.
 */
#include "pdf/images/png_chunks.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace corvel::pdf {
namespace {

// No byte of the literal is zero, so the view has all 8 bytes of the signature.
constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// The PNG format caps chunk lengths and image dimensions at 2^31 - 1.
constexpr std::uint32_t kMaxPngValue = 0x7FFFFFFF;
constexpr std::size_t kIhdrSize = 13;

std::uint32_t be32(std::string_view b, std::size_t at) {
  const auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}

struct Chunk {
  std::string_view type;
  std::string_view data;
};

Error invalid_png(std::string message) {
  return Error::io(ErrorKind::InvalidData, std::move(message));
}

Result<std::vector<Chunk>> split_chunks(std::string_view bytes) {
  if (bytes.substr(0, kSignature.size()) != kSignature) {
    return invalid_png("the file signature didn't match the expected signature");
  }
  std::vector<Chunk> chunks;
  std::size_t at = kSignature.size();
  while (at < bytes.size()) {
    // Length and type, the data, then the CRC.
    if (bytes.size() - at < 8) return invalid_png("a truncated chunk was read");
    const std::uint32_t length = be32(bytes, at);
    // Compares with the bytes left instead of adding to the position, so a huge length cannot
    // overflow; the 4 is the CRC. An empty chunk therefore needs 12 bytes in all.
    if (length > kMaxPngValue || bytes.size() - at - 8 < std::size_t{length} + 4) {
      return invalid_png("a truncated chunk was read");
    }
    const std::string_view type_and_data = bytes.substr(at + 4, 4 + std::size_t{length});
    const std::uint32_t crc = be32(bytes, at + 8 + length);
    // The CRC covers type and data but not the length field. The cap on length keeps the size, at
    // most 2^31 + 3, within uInt.
    const uLong computed = crc32(0L, reinterpret_cast<const Bytef*>(type_and_data.data()),
                                 static_cast<uInt>(type_and_data.size()));
    if (computed != crc)
      return invalid_png("the chunk CRC didn't match the expected calculated CRC");
    chunks.push_back({type_and_data.substr(0, 4), type_and_data.substr(4)});
    // Length, type and CRC take 12 bytes besides the data: a 13-byte IHDR at offset 8 puts the
    // next chunk at 8 + 25 = 33.
    at += 12 + std::size_t{length};
    // Whatever follows the end chunk is not part of the image.
    if (chunks.back().type == "IEND") break;
  }
  // Data that stop on a chunk boundary without an IEND chunk are accepted as well.
  return chunks;
}

// Null marks an unknown colour type. check_png_info tests for it before it calls depth_allowed,
// whose default branch would treat an unknown type like RGB. The texts here and the values there
// must be changed together.
const char* allowed_depths(std::uint8_t color_type) {
  switch (color_type) {
    case kPngGrey: return "1, 2, 4, 8 and 16";
    case kPngPalette: return "1, 2, 4 and 8";
    case kPngRgb:
    case kPngGreyAlpha:
    case kPngRgba: return "8 and 16";
    default: return nullptr;
  }
}

bool depth_allowed(std::uint8_t color_type, std::uint8_t depth) {
  switch (color_type) {
    case kPngGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPngPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
  }
}

}  // namespace

Result<PngChunks> read_png_chunks(std::string_view bytes, bool join_image_data) {
  Result<std::vector<Chunk>> chunks = split_chunks(bytes);
  if (!chunks) return std::move(chunks).error();
  PngChunks out;
  bool have_header = false;
  std::size_t data_size = 0;
  for (const Chunk& chunk : *chunks) {
    // Summing first lets the joined string be allocated once, however many IDAT chunks there are.
    if (chunk.type == "IDAT") data_size += chunk.data.size();
  }
  if (join_image_data) out.image_data.reserve(data_size);
  for (const Chunk& chunk : *chunks) {
    if (chunk.type == "IHDR") {
      // Only a short header is refused; bytes after the 13th are ignored.
      if (chunk.data.size() < kIhdrSize) {
        return Error::io(ErrorKind::UnexpectedEof, "failed to fill whole buffer")
            .context("Error reading IHDR");
      }
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(chunk.data[i]); };
      // The values follow the field order of PngInfo: width at 0, height at 4, then five single
      // bytes from 8 to 12.
      out.info = PngInfo{be32(chunk.data, 0), be32(chunk.data, 4), byte(8), byte(9),
                         byte(10),            byte(11),            byte(12)};
      have_header = true;
    } else if (chunk.type == "IDAT") {
      if (join_image_data) out.image_data.append(chunk.data);
      // The chunk's data are a view into `bytes`, so the pointer difference is the file offset.
      // Spans are recorded with or without joining, and for empty chunks too.
      out.image_spans.emplace_back(static_cast<std::size_t>(chunk.data.data() - bytes.data()),
                                   chunk.data.size());
    } else if (chunk.type == "tRNS") {
      // Assigned, not appended: a later tRNS chunk replaces an earlier one.
      out.transparency.assign(chunk.data);
    }
  }
  if (!have_header) return invalid_png("Missing IHDR.");
  return out;
}

void gather_image_data(std::string& bytes,
                       const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  // Every chunk's data lie behind its own header, so the joined data never
  // overtake what is still to be moved.
  std::size_t end = 0;
  for (const auto& [offset, length] : spans) {
    // Source and target can overlap, which memcpy does not allow. With spans (41, 100) and (153,
    // 50), bytes 41 to 140 move to 0 to 99, then 153 to 202 to 100 to 149, and the buffer is cut
    // to 150. The spans must be in ascending order and inside the buffer.
    std::memmove(bytes.data() + end, bytes.data() + offset, length);
    end += length;
  }
  bytes.resize(end);
}

Result<void> check_png_info(const PngInfo& info) {
  if (info.width == 0 || info.height == 0 || info.width > kMaxPngValue ||
      info.height > kMaxPngValue) {
    return invalid_png("The PNG image is " + std::to_string(info.width) + " x " +
                       std::to_string(info.height) +
                       " pixels; width and height must be 1 to 2147483647.");
  }
  // The type is checked before the depth, because which depths are valid depends on it.
  const char* depths = allowed_depths(info.color_type);
  if (depths == nullptr) {
    return invalid_png("The PNG image has colour type " + std::to_string(info.color_type) +
                       ", which is not one of 0, 2, 3, 4 and 6.");
  }
  if (!depth_allowed(info.color_type, info.bit_depth)) {
    return invalid_png("The PNG image has colour type " + std::to_string(info.color_type) +
                       " with bit depth " + std::to_string(info.bit_depth) +
                       "; that colour type allows bit depths " + depths + ".");
  }
  if (info.compression != 0) {
    return invalid_png("The PNG image has compression method " + std::to_string(info.compression) +
                       "; only method 0 is defined.");
  }
  if (info.filter != 0) {
    return invalid_png("The PNG image has filter method " + std::to_string(info.filter) +
                       "; only method 0 is defined.");
  }
  if (info.interlace > 1) {
    return invalid_png("The PNG image has interlace method " + std::to_string(info.interlace) +
                       "; only methods 0 and 1 are defined.");
  }
  return ok();
}

}  // namespace corvel::pdf
