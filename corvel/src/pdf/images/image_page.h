#pragma once
// What the PNG and JPEG pages share: the one-page document they start from,
// the image's place in the page, and the document written into memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/mutation/mutate_options.h"
#include "cos/document/document.h"
#include "pdf/pages/ancestor_stack.h"
#include "pdf/pages/mutate_pages.h"
#include "errors/result.h"

namespace corvel::pdf {

// The options of every change to an image page.
inline constexpr cos::MutateOptions kImagePageOptions{
    .create = true, .update = false, .indirect = true};

// A new one-page document whose page `place` fills (run by mutate_pages
// with kImagePageOptions), held in memory until it is written.
Result<cos::Document> image_document(const PageMutator& place);

// An image's document (png_document, jpeg_document) written whole into
// memory: the bytes of its PDF file, or the error that made no document.
Result<std::string> image_pdf_bytes(Result<cos::Document> doc);

// Sets the page's /MediaBox to [0 0 width height]: one unit per pixel.
Result<void> set_image_box(cos::Document& doc, AncestorStack& stack, cos::MutateOptions options,
                           std::uint32_t width, std::uint32_t height);

// Stores `image` under /Resources/XObject/{name} of the page (both
// dictionaries direct in the page) and makes the page's content draw it
// over width x height.
Result<void> place_image(cos::Document& doc, AncestorStack& stack, cos::MutateOptions options,
                         cos::Stream image, std::string_view name, std::uint32_t width,
                         std::uint32_t height);

}  // namespace corvel::pdf
