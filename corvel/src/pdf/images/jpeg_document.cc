/*
 * Turns a JPEG file into a one-page PDF that carries the compressed data without decoding it.
 * page_params reads the frame, takes the rotation from the EXIF segment, drops the EXIF segments
 * and joins the rest; place_jpeg_page then writes the page box, the rotation and the image stream.
 * Both jpeg_document overloads free the input between these two steps, and the second also reports
 * which byte ranges of the input make up the image data.
 */
#include "pdf/images/jpeg_document.h"

#include <algorithm>

#include "pdf/pages/page_attributes.h"
#include "pdf/images/image_page.h"
#include "pdf/edits/path_edits.h"
#include "pdf/images/exif_orientation.h"
#include "pdf/images/jpeg_segments.h"

namespace corvel::pdf {
namespace {

using cos::Object;

// The length of "Exif\0\0", which stands before the TIFF structure that read_exif_orientation
// expects.
constexpr std::size_t kExifPrefixSize = 6;

std::string_view color_space_for(std::uint8_t components) {
  if (components == 1) return "DeviceGray";
  if (components == 3) return "DeviceRGB";
  return "DeviceCMYK";
}

// Where the joined segments lie in `bytes`: the start-of-image marker, each
// segment with its marker (and length), and the scan data, adjoining ranges
// made one. None unless they join into `joined` exactly.
cos::FileRanges segment_ranges(std::string_view bytes, const JpegSegments& split,
                               std::string_view joined) {
  cos::FileRanges ranges;
  const auto add = [&](std::uint64_t at, std::uint64_t length) {
    if (length == 0) return;
    // For example, 0+2 followed by 18 bytes at 2 grows to 0+20; if the next kept segment starts at
    // 120, it opens a new range.
    if (!ranges.empty() && ranges.back().first + ranges.back().second == at) {
      ranges.back().second += length;
    } else {
      ranges.emplace_back(at, length);
    }
  };
  const auto offset_of = [&](std::string_view part) {
    // Meaningful only for views into `bytes` itself, so `split` must come from this same buffer.
    return static_cast<std::uint64_t>(part.data() - bytes.data());
  };
  add(0, 2);
  for (const JpegSegment& s : split.segments) {
    // The contents start after the two-byte marker and, where there is one, the two-byte length,
    // so the range begins that much earlier.
    const std::uint64_t header = s.has_length ? 4 : 2;
    const std::uint64_t at = offset_of(s.contents);
    // Keeps the unsigned subtraction below from wrapping.
    if (at < header) return {};
    add(at - header, header + s.contents.size());
  }
  if (!split.scan_data.empty()) add(offset_of(split.scan_data), split.scan_data.size());
  std::uint64_t done = 0;
  for (const auto& [at, length] : ranges) {
    // `done` is the position in `joined` that this range must match. The bounds are tested first
    // because substr throws when its start lies past the end.
    if (at + length > bytes.size() || done + length > joined.size() ||
        bytes.substr(at, length) != joined.substr(done, length)) {
      return {};
    }
    done += length;
  }
  // Every range matched, but `joined` holds more than they cover.
  if (done != joined.size()) return {};
  return ranges;
}

Result<JpegPageParams> page_params(std::string_view bytes, cos::FileRanges* carried = nullptr) {
  Result<JpegFrame> frame = read_jpeg_header(bytes);
  if (!frame) return std::move(frame).error();
  Result<JpegSegments> split = split_jpeg_segments(bytes);
  if (!split) return std::move(split).error();
  JpegPageParams params;
  params.width = frame->width;
  params.height = frame->height;
  params.color_space = color_space_for(frame->components);
  params.inverted_cmyk = frame->components == 4 && frame->adobe;
  params.options = kImagePageOptions;
  auto& segments = split->segments;
  // Only the first EXIF segment gives the rotation. It has to be read before erase_if, which
  // removes it and invalidates the iterator.
  const auto exif = std::find_if(segments.begin(), segments.end(), is_exif_segment);
  if (exif != segments.end()) {
    params.rotation = rotation_for_orientation(
        read_exif_orientation(exif->contents.substr(kExifPrefixSize)));
  }
  std::erase_if(segments, is_exif_segment);
  params.image_data = join_jpeg_segments(*split);
  // Runs after the erasure, so that the ranges describe the same segments as the joined data.
  if (carried != nullptr) *carried = segment_ranges(bytes, *split, params.image_data);
  return params;
}

}  // namespace

Result<void> place_jpeg_page(JpegPageParams& params, cos::Document& doc, AncestorStack& stack) {
  if (Result<void> r = set_image_box(doc, stack, params.options, params.width, params.height);
      !r) {
    return r;
  }
  // A rotation of 0 writes no /Rotate. The box above keeps the unturned width and height either
  // way.
  if (params.rotation > 0) {
    cos::MutateOptions direct = params.options;
    direct.indirect = false;
    if (Result<void> r =
            mutate_page_attribute(doc, stack, {"Rotate"}, direct, ReplaceWithNumber{params.rotation});
        !r) {
      return r;
    }
  }
  cos::Stream image;
  // The length is taken while image_data is still filled; it is moved into the stream below, so
  // `params` serves for one page only.
  image.dictionary.set("Length", Object::number(static_cast<double>(params.image_data.size())));
  image.dictionary.set("Type", Object::name("XObject"));
  image.dictionary.set("Subtype", Object::name("Image"));
  image.dictionary.set("Width", Object::number(params.width));
  image.dictionary.set("Height", Object::number(params.height));
  image.dictionary.set("ColorSpace", Object::name(params.color_space));
  image.dictionary.set("BitsPerComponent", Object::number(8));
  image.dictionary.set("Filter", Object::name("DCTDecode"));
  if (params.inverted_cmyk) {
    // Gives [1 0 1 0 1 0 1 0], one pair per component, which maps sample 0 to 1 and 255 to 0.
    cos::Array decode;
    for (int i = 0; i < 4; ++i) {
      decode.push(Object::number(1));
      decode.push(Object::number(0));
    }
    image.dictionary.set("Decode", std::move(decode));
  }
  image.source = cos::StreamSource::in_memory(std::move(params.image_data));
  return place_image(doc, stack, params.options, std::move(image), "JPEG", params.width,
                     params.height);
}

Result<cos::Document> jpeg_document(std::string bytes) {
  // The parameters must not point into `bytes`, which is released before the page is built.
  Result<JpegPageParams> params = page_params(bytes);
  if (!params) return std::move(params).error();
  // Assigning an empty string would keep the buffer: the file is let go.
  std::string().swap(bytes);
  return image_document([&](cos::Document& doc, AncestorStack& stack) {
    return place_jpeg_page(*params, doc, stack);
  });
}

Result<cos::Document> jpeg_document(std::string bytes, cos::FileRanges& carried) {
  // Cleared first, so that a failure does not leave the ranges of an earlier call. An empty list
  // after success means the image data could not be matched to ranges of the input.
  carried.clear();
  Result<JpegPageParams> params = page_params(bytes, &carried);
  if (!params) return std::move(params).error();
  // Assigning an empty string would keep the buffer: the file is let go.
  std::string().swap(bytes);
  return image_document([&](cos::Document& doc, AncestorStack& stack) {
    return place_jpeg_page(*params, doc, stack);
  });
}

}  // namespace corvel::pdf
