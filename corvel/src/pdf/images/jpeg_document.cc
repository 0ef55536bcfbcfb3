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

constexpr std::size_t kExifPrefixSize = 6;

std::string_view color_space_for(std::uint8_t components) {
  if (components == 1) return "DeviceGray";
  if (components == 3) return "DeviceRGB";
  return "DeviceCMYK";
}

Result<JpegPageParams> page_params(std::string_view bytes) {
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
  const auto exif = std::find_if(segments.begin(), segments.end(), is_exif_segment);
  if (exif != segments.end()) {
    params.rotation = rotation_for_orientation(
        read_exif_orientation(exif->contents.substr(kExifPrefixSize)));
  }
  std::erase_if(segments, is_exif_segment);
  params.image_data = join_jpeg_segments(*split);
  return params;
}

}  // namespace

Result<void> place_jpeg_page(JpegPageParams& params, cos::Document& doc, AncestorStack& stack) {
  if (Result<void> r = set_image_box(doc, stack, params.options, params.width, params.height);
      !r) {
    return r;
  }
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
  image.dictionary.set("Length", Object::number(static_cast<double>(params.image_data.size())));
  image.dictionary.set("Type", Object::name("XObject"));
  image.dictionary.set("Subtype", Object::name("Image"));
  image.dictionary.set("Width", Object::number(params.width));
  image.dictionary.set("Height", Object::number(params.height));
  image.dictionary.set("ColorSpace", Object::name(params.color_space));
  image.dictionary.set("BitsPerComponent", Object::number(8));
  image.dictionary.set("Filter", Object::name("DCTDecode"));
  if (params.inverted_cmyk) {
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
  Result<JpegPageParams> params = page_params(bytes);
  if (!params) return std::move(params).error();
  // Assigning an empty string would keep the buffer: the file is let go.
  std::string().swap(bytes);
  return image_document([&](cos::Document& doc, AncestorStack& stack) {
    return place_jpeg_page(*params, doc, stack);
  });
}

}  // namespace corvel::pdf
