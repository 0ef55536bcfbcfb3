#pragma once
// JPEG images as one-page PDF documents: the JPEG data goes into the PDF
// undecoded, as a DCT image, without its EXIF blocks; the EXIF orientation
// becomes the page's /Rotate.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/mutation/mutate_options.h"
#include "cos/document/document.h"
#include "cos/store/file_ranges.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// What jpeg_document hands to the page function.
struct JpegPageParams {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string_view color_space;  // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
  cos::MutateOptions options;
  std::int32_t rotation = 0;  // 0, 90, 180 or 270
  // The input without its EXIF segments.
  std::string image_data;
  // Four components stored inverted, as an APP14 "Adobe" segment says: the
  // image gets /Decode [1 0 1 0 1 0 1 0].
  bool inverted_cmyk = false;
};

// The one-page document showing the JPEG file `bytes`, not yet written: its
// image data are held once, in memory, until Document::serialize_to hands
// them on. The errors of the header reader and the segment splitter are
// returned unchanged; a damaged EXIF block only means no rotation.
Result<cos::Document> jpeg_document(std::string bytes);

// The same document; `carried` gets the ranges of the file that, joined,
// are the image data (none where they are not the file's bytes), so that
// they can be read from the file rather than held.
Result<cos::Document> jpeg_document(std::string bytes, cos::FileRanges& carried);

// The page function: the page's box and rotation, the image under the
// resource name "JPEG", and the content that draws it.
Result<void> place_jpeg_page(JpegPageParams& params, cos::Document& doc, AncestorStack& stack);

}  // namespace corvel::pdf
