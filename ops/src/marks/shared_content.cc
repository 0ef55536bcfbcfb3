#include "marks/shared_content.h"

#include <utility>

#include "pdf/content/content_streams.h"

namespace ops {

namespace cos = corvel::cos;
using corvel::Result;

Result<cos::Id> SharedContent::stream(cos::Document& doc, const std::string& content) {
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

}  // namespace ops
