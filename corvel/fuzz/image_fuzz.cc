// Fuzz target of the image inputs: every input is read both as a PNG and as
// a JPEG. Properties, beyond surviving any input: an image that converts
// gives a PDF that opens, holds one page, and whose images declare a
// positive /Width and /Height; an image (or soft mask) stored with
// FlateDecode decodes to exactly the samples its size, components and bit
// depth call for.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cos/filters/stream.h"
#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/store/document_source.h"
#include "pdf/images/image_page.h"
#include "pdf/images/jpeg_document.h"
#include "pdf/pages/page_walk.h"
#include "pdf/images/png_document.h"

namespace {

using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Object;
using corvel::cos::Stream;

// Images beyond this many decoded bytes are not decoded again here: the
// conversion already bounds them, and decoding twice only costs time.
constexpr std::uint64_t kMaxCheckedBytes = 64u << 20;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::optional<std::uint64_t> positive_integer(const Dictionary& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !(*number >= 1) || *number != std::floor(*number) || *number > 1e9) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

bool has_name(const Dictionary& dict, std::string_view key, std::string_view name) {
  const Object* value = dict.get(key);
  const auto* got = value != nullptr ? value->as_name() : nullptr;
  return got != nullptr && *got == name;
}

std::uint64_t components_of(const Dictionary& dict) {
  if (has_name(dict, "ColorSpace", "DeviceRGB")) return 3;
  if (has_name(dict, "ColorSpace", "DeviceCMYK")) return 4;
  return 1;
}

void check_image(const Document& doc, const Stream& image, const std::string& which) {
  const Dictionary& dict = image.dictionary;
  const auto width = positive_integer(dict, "Width");
  const auto height = positive_integer(dict, "Height");
  const auto bits = positive_integer(dict, "BitsPerComponent");
  if (!width || !height || !bits) fail(which + ": an image without a positive size and depth");
  if (!has_name(dict, "Filter", "FlateDecode")) return;
  const std::uint64_t row = (*width * components_of(dict) * *bits + 7) / 8;
  const std::uint64_t want = row * *height;
  if (want > kMaxCheckedBytes) return;
  std::uint64_t got = 0;
  auto decoded = doc.with_decoded_stream("fuzz", image, [&](std::string_view piece) {
    got += piece.size();
    return corvel::ok();
  });
  if (!decoded) fail(which + ": an image does not decode: " + decoded.error().render());
  if (got != want) {
    fail(which + ": an image decodes to " + std::to_string(got) + " bytes instead of " +
         std::to_string(want));
  }
}

void check_pdf(const std::string& pdf, const std::string& which) {
  auto doc = Document::from_reader(std::make_unique<corvel::cos::MemoryReadWriteSeek>(pdf),
                                   "image.pdf");
  if (!doc) fail(which + ": the PDF does not open: " + doc.error().render());
  auto pages = corvel::pdf::get_all_pages(*doc);
  if (!pages) fail(which + ": the pages do not read: " + pages.error().render());
  if (pages->size() != 1) fail(which + ": " + std::to_string(pages->size()) + " pages");
  corvel::cos::for_each_listed_object(*doc, [&](corvel::cos::Id id) {
    auto object = doc->get_object(id);
    if (!object) fail(which + ": object " + id.to_string() + " does not read");
    const Stream* stream = object->as_stream();
    if (stream != nullptr && has_name(stream->dictionary, "Subtype", "Image")) {
      check_image(*doc, *stream, which);
    }
    return true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto pdf = corvel::pdf::image_pdf_bytes(corvel::pdf::png_document(bytes))) check_pdf(*pdf, "PNG");
  if (auto pdf = corvel::pdf::image_pdf_bytes(corvel::pdf::jpeg_document(bytes))) check_pdf(*pdf, "JPEG");
  return 0;
}
