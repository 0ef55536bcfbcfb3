/*
 * Builds a one-page PDF from a PNG by one of two routes. Grey and RGB images without interlacing
 * keep their compressed data as they are, because PDF's Flate filter with a PNG predictor reads
 * the same stream; palette, alpha and interlaced images are re-encoded, with alpha kept apart.
 * Both routes fill the same parameters, which the page function turns into an image object and,
 * where there is alpha, a soft mask. The file's buffer is used up on the way, so the image data
 * need not be held twice.
 */
#include "pdf/images/png_document.h"

#include <algorithm>

#include "pdf/images/image_page.h"
#include "pdf/images/png_reencode.h"

namespace corvel::pdf {
namespace {

using cos::Object;

cos::Stream memory_stream(std::string data) {
  cos::Stream stream;
  // Length has to be set before the next line moves the data away.
  stream.dictionary.set("Length", Object::number(static_cast<double>(data.size())));
  stream.source = cos::StreamSource::in_memory(std::move(data));
  return stream;
}

std::uint32_t be16(std::string_view b, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(b[at])} << 8 |
         static_cast<unsigned char>(b[at + 1]);
}

// The /Mask of a grey or RGB transparency chunk: each key sample as a min
// and max pair. A chunk of the wrong size or with a sample beyond the bit
// depth is ignored, as PNG decoders ignore it.
std::optional<cos::Array> color_key(const PngChunks& png) {
  const std::size_t samples = png.info.color_type == kPngGrey ? 1 : 3;
  if (png.transparency.size() != 2 * samples) return std::nullopt;
  // The largest sample at this depth: 255 for 8 bits, 65535 for 16. PNG stores each key sample in
  // two bytes whatever the depth, so for 8-bit RGB the chunk 00 FF 00 00 00 80 gives [255 255 0 0
  // 128 128]. The shift relies on check_png_info having limited the depth to 16.
  const std::uint32_t max = (1u << png.info.bit_depth) - 1;
  cos::Array mask;
  for (std::size_t i = 0; i < samples; ++i) {
    const std::uint32_t v = be16(png.transparency, 2 * i);
    if (v > max) return std::nullopt;
    mask.push(Object::number(v));
    mask.push(Object::number(v));
  }
  return mask;
}

// Takes the file's buffer over on the pass-through route: its image data
// are gathered in place, so they are held once.
Result<PngPageParams> png_page_params(std::string& bytes, cos::FileRanges* carried = nullptr) {
  Result<PngChunks> png = read_png_chunks(bytes, false);
  if (!png) return std::move(png).error();
  if (Result<void> r = check_png_info(png->info); !r) return std::move(r).error();
  // all_of is true for an empty list, so a file without IDAT chunks and one with only empty ones
  // end in the same error.
  const bool empty = std::all_of(png->image_spans.begin(), png->image_spans.end(),
                                 [](const auto& span) { return span.second == 0; });
  if (empty) return Error::io(ErrorKind::InvalidData, "No image data.");
  PngPageParams params;
  params.options = kImagePageOptions;
  const std::uint8_t type = png->info.color_type;
  // The predictor undoes rows in plain order, which interlaced data do not have, and a PDF image
  // cannot carry alpha among its colour samples. Transparency given as a tRNS key does not prevent
  // this route, as it becomes a /Mask.
  if ((type == kPngGrey || type == kPngRgb) && png->info.interlace == 0) {
    params.info = png->info;
    params.color_space = type == kPngGrey ? "DeviceGray" : "DeviceRGB";
    params.components = type == kPngGrey ? 1 : 3;
    params.color_key = color_key(*png);
    // These are offsets in the original file, whose layout the next line destroys in `bytes`. The
    // re-encoding route leaves `carried` alone, since its data are not the file's bytes.
    if (carried != nullptr) carried->assign(png->image_spans.begin(), png->image_spans.end());
    gather_image_data(bytes, png->image_spans);
    params.image_data = std::move(bytes);
    return params;
  }
  Result<ReencodedPng> reencoded = reencode_png(bytes);
  if (!reencoded) return std::move(reencoded).error();
  // Assigning an empty string would keep the buffer: the file is let go.
  std::string().swap(bytes);
  // Taken from the re-encoded image and not from the file, because the image dictionary and
  // predictor must describe the new stream. No colour key is set on this route.
  params.info = reencoded->info;
  params.components = reencoded->components;
  params.color_space = reencoded->components == 1 ? "DeviceGray" : "DeviceRGB";
  params.alpha = std::move(reencoded->alpha);
  params.image_data = std::move(reencoded->image_data);
  return params;
}

}  // namespace

// Sets the entries that the image and its soft mask have in common, and leaves the Length set by
// memory_stream in place.
void image_xobject_dict(cos::Dictionary& dict, const PngInfo& info, std::string_view color_space) {
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Image"));
  dict.set("Width", Object::number(info.width));
  dict.set("Height", Object::number(info.height));
  dict.set("ColorSpace", Object::name(color_space));
  dict.set("BitsPerComponent", Object::number(info.bit_depth));
  dict.set("Filter", Object::name("FlateDecode"));
}

// Moves the alpha, image data and colour key out of `params`, so it can run only once for a given
// set.
Result<void> place_png_page(PngPageParams& params, cos::Document& doc, AncestorStack& stack) {
  const PngInfo& info = params.info;
  if (Result<void> r = set_image_box(doc, stack, params.options, info.width, info.height); !r) {
    return r;
  }
  std::optional<cos::Id> soft_mask;
  // The mask is added first because the image refers to it by its id. It gets no DecodeParms, so
  // params.alpha must inflate to plain rows without filter bytes, at the bit depth in `info`.
  if (!params.alpha.empty()) {
    cos::Stream mask = memory_stream(std::move(params.alpha));
    image_xobject_dict(mask.dictionary, info, "DeviceGray");
    soft_mask = doc.add_object(Object::from_stream(std::move(mask)));
  }
  cos::Stream image = memory_stream(std::move(params.image_data));
  image_xobject_dict(image.dictionary, info, params.color_space);
  // From 10 up, a predictor means that every row starts with a byte naming its own filter, so
  // filter method 0 gives 10 and fits rows with mixed filters. The other entries give the row
  // length: 100 pixels of 8-bit RGB are 1 + 300 bytes.
  image.dictionary.set(
      "DecodeParms",
      cos::Dictionary{
          {cos::Name("Predictor"), Object::number(static_cast<std::uint8_t>(10 + info.filter))},
          {cos::Name("BitsPerComponent"), Object::number(info.bit_depth)},
          {cos::Name("Columns"), Object::number(info.width)},
          {cos::Name("Colors"), Object::number(params.components)},
      });
  if (soft_mask) image.dictionary.set("SMask", Object(*soft_mask));
  if (params.color_key) image.dictionary.set("Mask", std::move(*params.color_key));
  return place_image(doc, stack, params.options, std::move(image), "PNG", info.width, info.height);
}

Result<cos::Document> png_document(std::string bytes) {
  Result<PngPageParams> params = png_page_params(bytes);
  if (!params) return std::move(params).error();
  return image_document([&](cos::Document& doc, AncestorStack& stack) {
    return place_png_page(*params, doc, stack);
  });
}

Result<cos::Document> png_document(std::string bytes, cos::FileRanges& carried) {
  // Cleared first, so that a failure or the re-encoding route leaves no ranges from an earlier
  // call.
  carried.clear();
  Result<PngPageParams> params = png_page_params(bytes, &carried);
  if (!params) return std::move(params).error();
  return image_document([&](cos::Document& doc, AncestorStack& stack) {
    return place_png_page(*params, doc, stack);
  });
}

}  // namespace corvel::pdf
