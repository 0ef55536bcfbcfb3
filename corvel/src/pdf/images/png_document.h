#pragma once
// PNG images as one-page PDF documents: the page is as large as the image,
// one unit per pixel, and the image fills it. Grey and RGB images that are
// not interlaced keep their compressed data (the PDF reads it with the PNG
// predictor); every other image is decoded, its alpha split off into a soft
// mask, and its colour samples compressed again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/mutation/mutate_options.h"
#include "cos/document/document.h"
#include "cos/store/file_ranges.h"
#include "pdf/images/png_chunks.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// What png_document hands to the page function.
struct PngPageParams {
  // The header of the image data that goes into the page.
  PngInfo info;
  cos::MutateOptions options;
  // The zlib stream of the alpha plane (one byte per pixel, rows top to
  // bottom); empty without alpha.
  std::string alpha;
  // The zlib stream of PNG-filtered rows.
  std::string image_data;
  std::string_view color_space;  // "DeviceGray" or "DeviceRGB"
  std::uint8_t components = 0;   // 1 or 3
  // The colour key of a transparency chunk on the pass-through route: the
  // image's /Mask, one min and max pair per component, at its bit depth.
  std::optional<cos::Array> color_key;
};

// The one-page document showing the PNG file `bytes`, not yet written: its
// image data are held once, in memory, until Document::serialize_to hands
// them on. The header is checked before anything else ("No image data." for
// a file without image data); the errors of read_png_chunks, the decoder
// and the page changes are returned unchanged.
Result<cos::Document> png_document(std::string bytes);

// The same document; `carried` gets the ranges of the file that, joined,
// are the image data of an image that keeps its compressed data, and stays
// empty for one whose samples are compressed again.
Result<cos::Document> png_document(std::string bytes, cos::FileRanges& carried);

// Inserts /Type /XObject, /Subtype /Image, /Width, /Height, /ColorSpace,
// /BitsPerComponent and /Filter /FlateDecode, replacing values there.
void image_xobject_dict(cos::Dictionary& dict, const PngInfo& info, std::string_view color_space);

// The page function: the page's box, its image (and soft mask) under the
// resource name "PNG", and the content that draws it. Takes the image data
// and alpha plane out of `params`.
Result<void> place_png_page(PngPageParams& params, cos::Document& doc, AncestorStack& stack);

}  // namespace corvel::pdf
