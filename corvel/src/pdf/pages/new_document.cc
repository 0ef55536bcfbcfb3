/*
 * Builds a document in memory by reserving each object's number and then storing the object under
 * it. The information dictionary, catalog, tree root and pages take their numbers in that order,
 * so the order of the take_id calls fixes the numbering. The catalog is stored last, once it has
 * its /Pages entry, and the trailer is then pointed at it.
 */
#include "pdf/pages/new_document.h"

#include <string>
#include <vector>

#include "cos/objects/text_string.h"
#include "pdf/pages/page_tree_limits.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kProducer = "Tavelkin";

}  // namespace

cos::Dictionary new_blank_page() {
  return cos::Dictionary{
      {cos::Name::from_bytes("Type"), cos::Object::name("Page")},
      {cos::Name::from_bytes("MediaBox"),
       cos::Array{cos::Object::number(0), cos::Object::number(0), cos::Object::number(612),
                  cos::Object::number(792)}},
  };
}

Result<cos::Document> new_document(std::uint64_t n) {
  // Checked before anything is built, since kids.reserve below asks for n slots at once.
  if (n > kMaxNewDocumentPages) {
    return Error::io(ErrorKind::InvalidInput,
                     "a new document can have at most " + std::to_string(kMaxNewDocumentPages) +
                         " pages; " + std::to_string(n) + " were asked for");
  }
  cos::Document doc = cos::Document::new_document(1, 7);
  auto take_id = [&doc] { return doc.reserve_object_number(); };

  const cos::Id info_id = take_id();
  doc.set_object(info_id,
                 cos::Dictionary{{cos::Name::from_bytes("Producer"),
                                  cos::ParensString{cos::text_string_from_str(kProducer)}}});

  cos::Dictionary catalog{{cos::Name::from_bytes("Type"), cos::Object::name("Catalog")}};
  const cos::Id catalog_id = take_id();
  if (n > 0) {
    // Reserved before the pages, because each page's /Parent must name the root, which is itself
    // stored only after kids is complete. For n = 2 the root is 3 0 and kids ends as 4 0 R and 5 0
    // R.
    const cos::Id root_id = take_id();
    // Every slot has a page of its own: a tree that lists one page twice
    // gives that page two places and no single parent.
    cos::Dictionary page = new_blank_page();
    page.insert(cos::Name::from_bytes("Parent"), cos::Object(root_id));
    std::vector<cos::Object> kids;
    kids.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      const cos::Id page_id = take_id();
      doc.set_object(page_id, page);
      kids.emplace_back(page_id);
    }
    doc.set_object(root_id,
                   cos::Dictionary{{cos::Name::from_bytes("Type"), cos::Object::name("Pages")},
                                   {cos::Name::from_bytes("Count"),
                                    cos::Object::number(static_cast<double>(n))},
                                   {cos::Name::from_bytes("Kids"), cos::Array(std::move(kids))}});
    catalog.insert(cos::Name::from_bytes("Pages"), cos::Object(root_id));
  }
  doc.set_object(catalog_id, std::move(catalog));

  // The trailer is read, extended and put back, so other entries it already has are kept.
  cos::Dictionary trailer = doc.trailer();
  trailer.insert(cos::Name::from_bytes("Root"), cos::Object(catalog_id));
  trailer.insert(cos::Name::from_bytes("Info"), cos::Object(info_id));
  doc.set_trailer(std::move(trailer));
  return doc;
}

}  // namespace corvel::pdf
