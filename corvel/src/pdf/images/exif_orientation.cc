#include "pdf/images/exif_orientation.h"

namespace corvel::pdf {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::size_t kEntrySize = 12;

enum : std::uint16_t { kByte = 1, kShort = 3, kLong = 4 };

class TiffReader {
 public:
  TiffReader(std::string_view data, bool big_endian) : data_(data), big_(big_endian) {}

  // Reads `n` bytes at `at` as an unsigned integer; none when out of bounds.
  std::optional<std::uint32_t> read(std::size_t at, std::size_t n) const {
    if (at > data_.size() || data_.size() - at < n) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(data_[at + i]));
      v |= big_ ? b << (8 * (n - 1 - i)) : b << (8 * i);
    }
    return v;
  }

 private:
  std::string_view data_;
  bool big_;
};

}  // namespace

std::optional<std::uint32_t> read_exif_orientation(std::string_view tiff) {
  if (tiff.size() < 8) return std::nullopt;
  bool big_endian = false;
  if (tiff.substr(0, 4) == std::string_view("II*\0", 4)) {
    big_endian = false;
  } else if (tiff.substr(0, 4) == std::string_view("MM\0*", 4)) {
    big_endian = true;
  } else {
    return std::nullopt;
  }
  const TiffReader r(tiff, big_endian);
  const std::optional<std::uint32_t> ifd0 = r.read(4, 4);
  if (!ifd0 || *ifd0 < 8) return std::nullopt;
  const std::optional<std::uint32_t> count = r.read(*ifd0, 2);
  if (!count) return std::nullopt;
  const std::size_t first_entry = std::size_t{*ifd0} + 2;
  // The whole directory must lie in the block.
  if (tiff.size() - first_entry < std::size_t{*count} * kEntrySize) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t entry = first_entry + i * kEntrySize;
    if (r.read(entry, 2) != kOrientationTag) continue;
    const std::uint32_t type = *r.read(entry + 2, 2);
    const std::uint32_t values = *r.read(entry + 4, 4);
    std::size_t size = 0;
    if (type == kByte) size = 1;
    if (type == kShort) size = 2;
    if (type == kLong) size = 4;
    if (size == 0 || values == 0) return std::nullopt;
    // Values of up to four bytes in all sit in the entry; longer ones at an
    // offset, of which only the first value is read.
    if (std::uint64_t{values} * size <= 4) return r.read(entry + 8, size);
    const std::optional<std::uint32_t> offset = r.read(entry + 8, 4);
    if (!offset) return std::nullopt;
    return r.read(*offset, size);
  }
  return std::nullopt;
}

std::int32_t rotation_for_orientation(std::optional<std::uint32_t> orientation) {
  if (orientation == 3u) return 180;
  if (orientation == 6u) return 90;
  if (orientation == 8u) return 270;
  return 0;
}

}  // namespace corvel::pdf
