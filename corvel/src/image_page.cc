/*
 * Builds a one-page PDF around a picture. image_document makes the blank document and hands it
 * with its page to the callback, then stores the edited page and serializes the result. A callback
 * can use place_image to add the picture and the content that draws it.
 */
#include "image_page.h"

#include "cos/paths/path_mutate.h"
#include "pdf/edits/structure_edits.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"

namespace corvel::pdf {

Result<std::string> image_document(const ImagePageFunction& place) {
  Result<cos::Document> doc = new_document(1);
  if (!doc) return std::move(doc).error();
  Result<std::vector<PageEntry>> pages = get_pages(*doc, {0});
  if (!pages) return std::move(pages).error();
  if (pages->size() != 1) return Error::io(ErrorKind::InvalidData, "the new document has no page");
  PageEntry& entry = pages->front();
  if (Result<void> r = place(*doc, entry.ancestors); !r) return std::move(r).error();
  // The callback edits the page held in the entry, so it is put back under its object id before
  // the document is serialized.
  doc->set_object(entry.id, cos::Object(entry.ancestors.page()));
  return cos::Document::serialize(std::move(*doc));
}

Result<void> place_image(cos::Document& doc, cos::Dictionary& page, cos::MutateOptions options,
                         cos::Stream image, std::string_view name, std::uint32_t width,
                         std::uint32_t height) {
  // Only the resource dictionaries are forced direct; the content below keeps the caller's
  // options.
  cos::MutateOptions direct = options;
  direct.indirect = false;
  if (Result<void> r = cos::mutate_path(doc, page, {"Resources", "XObject"}, direct,
                                        InsertNewObject{std::move(image), name});
      !r) {
    return r;
  }
  return cos::mutate_path(doc, page, {"Contents"}, options, SetImageContent{width, height, name});
}

}  // namespace corvel::pdf
