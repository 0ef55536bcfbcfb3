#pragma once
// The orientation of a photo from its EXIF block, read defensively: the
// block comes from cameras, phones and editing programs of every quality.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvel::pdf {

// The first value of the Orientation field (tag 0x0112) of the primary
// image (IFD0) of a TIFF structure (the EXIF block after "Exif\0\0"), when
// it is a BYTE, SHORT or LONG. Every offset and count is checked against the
// block and only IFD0 is read; anything out of bounds or malformed gives
// no value.
std::optional<std::uint32_t> read_exif_orientation(std::string_view tiff);

// The page rotation for an orientation: 3 gives 180, 6 gives 90, 8 gives
// 270, every other value (the mirrored ones included) and none give 0.
std::int32_t rotation_for_orientation(std::optional<std::uint32_t> orientation);

}  // namespace corvel::pdf
