#include "pdf/attachments/embed_file.h"

#include "cos/objects/text_string.h"
#include "cos/mutation/path_mutate.h"
#include "cos/write/zlib_compress.h"
#include "pdf/attachments/name_tree.h"
#include "pdf/edits/path_edits.h"

namespace corvel::pdf {
namespace {

using cos::Dictionary;
using cos::Id;
using cos::Name;
using cos::Object;

constexpr cos::MutateOptions kCreateIndirect{.create = true, .update = false, .indirect = true};

// A tree root stored directly in /Root/Names is made an object of its own,
// so that the insertion can reach it by reference like any other node.
Result<void> make_root_indirect(cos::Document& doc) {
  Result<Object> raw = cos::get_path<Object>(doc, doc.trailer(), {"Root", "Names", "EmbeddedFiles"});
  if (!raw || raw->as_dictionary() == nullptr) return ok();
  return doc.mutate_path({"Root", "Names", "EmbeddedFiles"}, cos::MutateOptions{},
                         [](cos::Document& d, Object& value) -> Result<void> {
                           if (value.as_dictionary() != nullptr) value = Object(d.add_object(std::move(value)));
                           return ok();
                         });
}

// Whether the tree's root divides its keys among kids; such a root must not
// get pairs of its own, which would hide every key below the kids.
bool root_has_kids(const cos::Document& doc) {
  Result<Object> kids =
      cos::get_path<Object>(doc, doc.trailer(), {"Root", "Names", "EmbeddedFiles", "Kids"});
  if (!kids) return false;
  if (const std::optional<Id> id = kids->as_ref()) {
    kids = doc.get_object(*id);
    if (!kids) return false;
  }
  return kids->as_array() != nullptr && !kids->as_array()->empty();
}

}  // namespace

Result<void> embed_file(cos::Document& doc, std::string_view file_name, std::string_view data) {
  Result<std::string> compressed = cos::zlib_compress(data);
  if (!compressed) return std::move(compressed).error();
  cos::Stream stream;
  stream.dictionary.set("Filter", Object::name("FlateDecode"));
  stream.dictionary.set("Length", Object::number(static_cast<double>(compressed->size())));
  stream.source = cos::StreamSource::in_memory(std::move(*compressed));
  const Id stream_id = doc.add_object(Object::from_stream(std::move(stream)));

  if (Result<void> r = make_root_indirect(doc); !r) return r;
  if (!root_has_kids(doc)) {
    Result<void> ensured = doc.mutate_path(
        {"Root", "Names", "EmbeddedFiles", "Names"}, kCreateIndirect,
        EnsureArray{});
    if (!ensured) return ensured;
  }
  Result<Id> root = cos::get_path<Id>(doc, doc.trailer(), {"Root", "Names", "EmbeddedFiles"});
  if (!root) return std::move(root).error().context(PdfError::bad_name_tree().message());

  const std::string key = cos::text_string_from_str(file_name);
  const Id spec_id = doc.add_object(Dictionary{
      {Name("Type"), Object::name("Filespec")},
      {Name("EF"), Dictionary{{Name("F"), Object(stream_id)}}},
      {Name("F"), cos::ParensString{cos::pdfdoc_encode_str(file_name, '_')}},
      {Name("UF"), cos::ParensString{key}},
  });
  return name_tree_insert(doc, *root, key, spec_id);
}

}  // namespace corvel::pdf
