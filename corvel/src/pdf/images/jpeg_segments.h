#pragma once
// The marker structure of a JPEG file, without decoding any scan: the frame
// header (size and colour components), the split into marker segments up to
// the first scan, and the writing of segments back into a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/result.h"

namespace corvel::pdf {

struct JpegFrame {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t components = 0;  // 1, 3 or 4
  // An APP14 "Adobe" segment came before the frame: four-component data
  // is then stored inverted, as Adobe's applications write CMYK.
  bool adobe = false;
};

// Reads the markers from the start of image up to and including the frame
// header. Refuses data without the start-of-image marker, an end of image
// before any frame, hierarchical, lossless and arithmetic-coded frames, a
// precision other than 8 bits, a component count other than 1, 3 or 4, and
// a width or height of 0. A scan before any frame is "The JPEG had no info.".
Result<JpegFrame> read_jpeg_header(std::string_view bytes);

struct JpegSegment {
  std::uint8_t marker = 0;
  // Whether the segment has a length field (markers other than SOI, EOI,
  // RSTn and TEM).
  bool has_length = false;
  // What follows the length field.
  std::string_view contents;
};

struct JpegSegments {
  // In file order, without the start-of-image marker; the last one is the
  // end of image or the first start of scan.
  std::vector<JpegSegment> segments;
  // Everything after the first start-of-scan header to the end of the input.
  std::string_view scan_data;
};

// Splits the file into marker segments. Bytes between segments that belong
// to no marker and 0xFF fill bytes are skipped. A segment that runs past the
// end of the data, or whose length field is below 2, is "a truncated chunk
// was read".
Result<JpegSegments> split_jpeg_segments(std::string_view bytes);

// The start-of-image marker, each segment (marker, length, contents) and the
// scan data.
std::string join_jpeg_segments(const JpegSegments& segments);

// Whether the segment is an EXIF block: APP1 starting "Exif\0\0".
bool is_exif_segment(const JpegSegment& segment);

}  // namespace corvel::pdf
