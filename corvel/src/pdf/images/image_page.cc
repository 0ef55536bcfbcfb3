/*
 * Builds a one-page document around an image and serializes it. image_document creates the page
 * and runs the caller's callback on it; set_image_box and place_image are the steps such a
 * callback can use to size the page and draw the image.
 */
#include "pdf/images/image_page.h"

#include "pdf/edits/path_edits.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_attributes.h"

namespace corvel::pdf {

Result<cos::Document> image_document(const PageMutator& place) {
  Result<cos::Document> doc = new_document(1);
  if (!doc) return doc;
  // When the callback's changes fail, the half-built document is dropped and only the error is
  // returned.
  if (Result<void> r = mutate_pages(*doc, kImagePageOptions, place); !r) {
    return std::move(r).error();
  }
  return doc;
}

Result<std::string> image_pdf_bytes(Result<cos::Document> doc) {
  if (!doc) return std::move(doc).error();
  return cos::Document::serialize(std::move(*doc));
}

Result<void> set_image_box(cos::Document& doc, AncestorStack& stack, cos::MutateOptions options,
                           std::uint32_t width, std::uint32_t height) {
  return mutate_page_attribute(doc, stack, {"MediaBox"}, options,
                               ReplaceWithRectangle{Rectangle{0, 0, static_cast<double>(width),
                                                              static_cast<double>(height)}});
}

Result<void> place_image(cos::Document& doc, AncestorStack& stack, cos::MutateOptions options,
                         cos::Stream image, std::string_view name, std::uint32_t width,
                         std::uint32_t height) {
  cos::MutateOptions direct = options;
  // Only the resource path is stored direct; the content change below keeps the caller's options.
  direct.indirect = false;
  // The image is stored before the content that draws it by the same name; if this fails, the
  // content is left alone.
  if (Result<void> r = mutate_page_attribute(doc, stack, {"Resources", "XObject"}, direct,
                                             InsertNewObject{std::move(image), name});
      !r) {
    return r;
  }
  return mutate_page_attribute(doc, stack, {"Contents"}, options,
                               SetImageContent{width, height, name});
}

}  // namespace corvel::pdf
