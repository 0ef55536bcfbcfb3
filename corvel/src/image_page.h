#pragma once
// What the PNG and JPEG pages share: the one-page document they start from
// and the image's place in the page.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/paths/mutate_options.h"
#include "cos/store/doc.h"
#include "pdf/pages/ancestor_stack.h"
#include "result.h"

namespace corvel::pdf {

using ImagePageFunction = std::function<Result<void>(cos::Document&, AncestorStack&)>;

// A new one-page document whose page `place` fills, written whole.
Result<std::string> image_document(const ImagePageFunction& place);

// Stores `image` under /Resources/XObject/{name} of the page (both
// dictionaries direct in the page) and makes the page's content draw it
// over width x height.
Result<void> place_image(cos::Document& doc, cos::Dictionary& page, cos::MutateOptions options,
                         cos::Stream image, std::string_view name, std::uint32_t width,
                         std::uint32_t height);

}  // namespace corvel::pdf
