/*
 * Steps through the marker segments of a JPEG held in memory, without decoding the picture. Two
 * readers share one cursor class: one stops at the first frame header for the size and component
 * count, the other collects segments up to the first scan and keeps the remainder as one view. A
 * caller can drop entries from that split, for instance those the EXIF test picks out, and join
 * the rest into a file again. Segment contents and scan data are views into the input, so the
 * input must outlive them.
 */
#include "pdf/images/jpeg_segments.h"

namespace corvel::pdf {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp14 = 0xEE;
// The explicit length keeps the two zero bytes, at which a plain literal would end.
constexpr std::string_view kExifPrefix("Exif\0\0", 6);

Error truncated() { return Error::io(ErrorKind::InvalidData, "a truncated chunk was read"); }
Error invalid(std::string message) { return Error::io(ErrorKind::InvalidData, std::move(message)); }
Error unsupported(std::string feature) {
  return Error::io(ErrorKind::Unsupported, "unsupported JPEG feature: " + std::move(feature));
}

std::uint8_t byte_at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }

// These markers have no length field; reading one for them would take the next two bytes of the
// file for a length and lose the position.
bool is_standalone(std::uint8_t marker) {
  return marker == kSoi || marker == kEoi || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Walks the marker segments after the start of image, one at a time.
class SegmentWalk {
 public:
  // Starts behind the two SOI bytes. Both readers check starts_with_soi first, so at_ never passes
  // the end and neither the subtractions in next() nor substr in rest() go out of range.
  explicit SegmentWalk(std::string_view bytes) : bytes_(bytes), at_(2) {}

  // The next segment; false at the end of the data.
  Result<bool> next(JpegSegment& segment) {
    // Skip to a 0xFF that starts a marker, then over fill bytes; 0xFF 0x00
    // is a stuffed data byte, not a marker.
    do {
      while (at_ < bytes_.size() && byte_at(bytes_, at_) != 0xFF) ++at_;
      while (at_ < bytes_.size() && byte_at(bytes_, at_) == 0xFF) ++at_;
      // Trailing stray or fill bytes end the walk as a normal end of data, not as a truncation.
      if (at_ >= bytes_.size()) return false;
      segment.marker = byte_at(bytes_, at_++);
    } while (segment.marker == 0x00);
    segment.has_length = !is_standalone(segment.marker);
    segment.contents = {};
    if (!segment.has_length) return true;
    if (bytes_.size() - at_ < 2) return truncated();
    // The length is big-endian and counts its own two bytes: 00 10 is 16, so the contents are 14
    // bytes and at_ moves on by 16. A length below 2 would make the subtraction for the contents
    // wrap around.
    const std::size_t length = std::size_t{byte_at(bytes_, at_)} << 8 | byte_at(bytes_, at_ + 1);
    if (length < 2 || bytes_.size() - at_ < length) return truncated();
    segment.contents = bytes_.substr(at_ + 2, length - 2);
    at_ += length;
    return true;
  }
  std::string_view rest() const { return bytes_.substr(at_); }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

bool starts_with_soi(std::string_view bytes) {
  return bytes.size() >= 2 && byte_at(bytes, 0) == 0xFF && byte_at(bytes, 1) == kSoi;
}

Result<JpegFrame> read_frame(const JpegSegment& sof) {
  const std::uint8_t m = sof.marker;
  // C7 is in this list and the next; it is reported as lossless because this test comes first.
  if (m == 0xC3 || m == 0xC7 || m == 0xCB || m == 0xCF) return unsupported("Lossless");
  if (m == 0xC5 || m == 0xC6 || m == 0xC7 || m == 0xCD || m == 0xCE) {
    return unsupported("Hierarchical");
  }
  // After the two tests above this catches C9 and CA, which leaves C0, C1 and C2 as the accepted
  // frames.
  if (m >= 0xC9) return unsupported("ArithmeticEntropyCoding");
  // Six bytes cover precision, height, width and component count; the entries for the single
  // components are not read.
  if (sof.contents.size() < 6) return truncated();
  const std::string_view c = sof.contents;
  const std::uint8_t precision = byte_at(c, 0);
  if (precision != 8) return unsupported("SamplePrecision(" + std::to_string(precision) + ")");
  JpegFrame frame;
  // Height comes before width in the frame header. The bytes 02 58 give 2 * 256 + 88 = 600.
  frame.height = static_cast<std::uint16_t>(byte_at(c, 1) << 8 | byte_at(c, 2));
  frame.width = static_cast<std::uint16_t>(byte_at(c, 3) << 8 | byte_at(c, 4));
  frame.components = byte_at(c, 5);
  if (frame.components != 1 && frame.components != 3 && frame.components != 4) {
    return unsupported("ComponentCount(" + std::to_string(frame.components) + ")");
  }
  if (frame.width == 0 || frame.height == 0) {
    return invalid("The JPEG frame is " + std::to_string(frame.width) + " x " +
                   std::to_string(frame.height) + " pixels; width and height must be at least 1.");
  }
  return frame;
}

bool is_frame_marker(std::uint8_t m) {
  // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

Result<JpegFrame> read_jpeg_header(std::string_view bytes) {
  if (!starts_with_soi(bytes)) {
    return invalid("invalid JPEG format: first two bytes are not an SOI marker");
  }
  SegmentWalk walk(bytes);
  bool adobe = false;
  for (;;) {
    JpegSegment segment;
    Result<bool> more = walk.next(segment);
    if (!more) return std::move(more).error();
    // A file that ends before its frame is an error here, whereas split_jpeg_segments returns what
    // it has found so far.
    if (!*more) return truncated();
    if (segment.marker == kEoi) return invalid("end of image encountered before frame");
    if (segment.marker == kSos) return invalid("The JPEG had no info.");
    // Contents shorter than five bytes just compare unequal. Only segments ahead of the frame
    // count, as the loop returns at the frame.
    if (segment.marker == kApp14 && segment.contents.substr(0, 5) == "Adobe") adobe = true;
    if (is_frame_marker(segment.marker)) {
      Result<JpegFrame> frame = read_frame(segment);
      if (frame) frame->adobe = adobe;
      return frame;
    }
  }
}

Result<JpegSegments> split_jpeg_segments(std::string_view bytes) {
  if (!starts_with_soi(bytes)) {
    return invalid("the file signature didn't match the expected signature");
  }
  JpegSegments out;
  SegmentWalk walk(bytes);
  for (;;) {
    JpegSegment segment;
    Result<bool> more = walk.next(segment);
    if (!more) return std::move(more).error();
    if (!*more) return out;
    out.segments.push_back(segment);
    if (segment.marker == kEoi) return out;
    if (segment.marker == kSos) {
      // The walk has just passed the scan header, so this view starts at the coded data and also
      // holds later tables, scans and the end marker, unsplit.
      out.scan_data = walk.rest();
      return out;
    }
  }
}

std::string join_jpeg_segments(const JpegSegments& segments) {
  // An upper bound, so that the appends below need no second allocation: a standalone marker
  // writes 2 bytes, not the 4 counted.
  std::size_t size = 2 + segments.scan_data.size();
  for (const JpegSegment& s : segments.segments) size += 4 + s.contents.size();
  std::string out;
  out.reserve(size);
  out += "\xFF\xD8";
  for (const JpegSegment& s : segments.segments) {
    out.push_back('\xFF');
    out.push_back(static_cast<char>(s.marker));
    if (!s.has_length) continue;
    // Contents from split_jpeg_segments are at most 65533 bytes, so the sum fits the two-byte
    // field; segments built in another way must keep to that limit.
    const std::size_t length = s.contents.size() + 2;
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
    out += s.contents;
  }
  out += segments.scan_data;
  return out;
}

bool is_exif_segment(const JpegSegment& segment) {
  // APP1 also carries other metadata such as XMP, so the marker alone does not decide.
  return segment.marker == kApp1 && segment.contents.substr(0, kExifPrefix.size()) == kExifPrefix;
}

}  // namespace corvel::pdf
