/*
 * Looks a key up in a map of object ids and builds the PDF object only on a miss. Content streams
 * and forms sit in separate maps, so one key may stand in both. The ids are those of the document
 * that was passed when they were made, so an instance must serve one document only.
 */
#include "marks/shared_content.h"

#include <utility>

#include "pdf/content/content_streams.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {

namespace cos = corvel::cos;
using corvel::Result;

Result<cos::Id> SharedContent::stream(cos::Document& doc, const std::string& content) {
  // The text is its own key, in the same map as the named keys, so a named key must not equal the
  // text of another stream.
  return stream(doc, content, [&content]() -> Result<std::string> { return content; });
}

Result<cos::Id> SharedContent::stream(cos::Document& doc, const std::string& key,
                                      const Make& make) {
  if (auto found = ids_.find(key); found != ids_.end()) return found->second;
  Result<std::string> content = make();
  if (!content) return std::move(content).error();
  Result<cos::Stream> made = corvel::pdf::new_content_stream(std::move(*content));
  if (!made) return std::move(made).error();
  const cos::Id id = doc.add_object(cos::Object::from_stream(std::move(*made)));
  ids_.emplace(key, id);
  return id;
}

Result<cos::Id> SharedContent::form(cos::Document& doc, const std::string& key,
                                    const MakeForm& make) {
  if (auto found = forms_.find(key); found != forms_.end()) return found->second;
  // `make` may call form() again and grow the map, so no iterator is held across it. The id is
  // stored only after all steps succeed; a failure leaves the key unset.
  Result<FormContent> form = make();
  if (!form) return std::move(form).error();
  Result<cos::Stream> made = corvel::pdf::new_content_stream(std::move(form->content));
  if (!made) return std::move(made).error();
  cos::Dictionary& dict = made->dictionary;
  dict.set("Type", cos::Object::name("XObject"));
  dict.set("Subtype", cos::Object::name("Form"));
  corvel::pdf::set_rectangle(dict, "BBox", form->bbox);
  dict.set("Resources", cos::Object(std::move(form->resources)));
  const cos::Id id = doc.add_object(cos::Object::from_stream(std::move(*made)));
  forms_.emplace(key, id);
  return id;
}

}  // namespace ops
