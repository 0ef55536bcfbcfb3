/*
 * Builds the content list of a page and reads it back as one stream. The two adders work in three
 * steps: content_list turns whatever /Contents holds into an array of references, the new
 * references go to its ends, and only then is the array put into the page on the ancestor stack.
 * Bytes become objects through store_content, which leaves the choice between plain and compressed
 * storage to new_content_stream. merge_contents goes the other way: it feeds each existing stream
 * through copy_stream into a single zlib sink and changes nothing in the document.
 */
#include "pdf/content/content_streams.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "cos/write/zlib_compress.h"
#include "logging/log.h"
#include "cos/write/zlib_sink.h"
#include "pdf/copy/copy_stream.h"
#include "pdf/pages/page_attributes.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kLogTarget = "corvel::pdf";

// Content this short gains nothing from compression (a zlib header and
// trailer alone take six bytes).
constexpr std::size_t kMaxUncompressedContent = 20;

cos::Name key(std::string_view name) { return cos::Name::from_bytes(name); }

// A new stream object made of `bytes`, or nothing for no bytes.
Result<std::optional<cos::Id>> store_content(cos::Document& doc, std::string bytes) {
  // Empty input takes no object number, and the callers then leave that end of the list alone.
  if (bytes.empty()) return std::optional<cos::Id>();
  const cos::Id id = doc.reserve_object_number();
  Result<cos::Stream> stream = new_content_stream(std::move(bytes));
  if (!stream) return std::move(stream).error();
  doc.set_object(id, cos::Object::from_stream(std::move(*stream)));
  return std::optional<cos::Id>(id);
}

}  // namespace

Result<cos::Stream> new_content_stream(std::string bytes) {
  // The limit is inclusive: 20 bytes are stored plain, 21 are compressed.
  if (bytes.size() <= kMaxUncompressedContent) {
    cos::Stream stream;
    // The size has to be read before the next line moves the bytes away.
    stream.dictionary.insert(key("Length"), cos::Object::number(static_cast<double>(bytes.size())));
    stream.source = cos::StreamSource::in_memory(std::move(bytes));
    return stream;
  }
  Result<std::string> compressed = cos::zlib_compress(bytes);
  if (!compressed) return std::move(compressed).error();
  cos::Stream stream;
  stream.dictionary.insert(key("Filter"), cos::Object::name("FlateDecode"));
  stream.dictionary.insert(key("Length"),
                           cos::Object::number(static_cast<double>(compressed->size())));
  stream.source = cos::StreamSource::in_memory(std::move(*compressed));
  return stream;
}

Result<void> insert_content_refs(cos::Document& doc, std::string prefix, cos::Array& list,
                                 std::string suffix) {
  // Both streams are stored before the list is touched, so a failure of the second cannot leave
  // the list with only the prefix. Storing the prefix first also gives it the lower number.
  Result<std::optional<cos::Id>> before = store_content(doc, std::move(prefix));
  if (!before) return std::move(before).error();
  Result<std::optional<cos::Id>> after = store_content(doc, std::move(suffix));
  if (!after) return std::move(after).error();
  if (*before) list.insert(0, cos::Object(**before));
  if (*after) list.push(cos::Object(**after));
  return ok();
}

namespace {

// The page's content as a list of stream references, the page not yet
// changed: a stream held directly in the page becomes an object of its own.
Result<cos::Array> content_list(cos::Document& doc, const AncestorStack& stack) {
  Result<cos::Object> stored = get_page_attribute(doc, stack, "Contents");
  if (!stored) return std::move(stored).error();
  cos::Object value = std::move(*stored);
  std::optional<cos::Id> reference = value.as_ref();
  if (reference) {
    // The fetched value serves to tell an array from a stream; for a stream the list keeps the
    // reference already held. A reference to an array [8 0 R 9 0 R] yields those two elements, and
    // 7 0 R naming a stream yields [7 0 R].
    Result<cos::Object> fetched = doc.get_object(*reference);
    if (!fetched) return std::move(fetched).error();
    value = std::move(*fetched);
  }

  cos::Array list;
  if (cos::Array* array = value.as_array()) {
    list = std::move(*array);
  } else if (value.as_stream() != nullptr) {
    // Held directly in the page, the stream becomes an object of its own.
    if (!reference) reference = doc.add_object(std::move(value));
    list.push(cos::Object(*reference));
  }
  // Null, or a value of another kind, ends up here as an empty list and not as an error.
  return list;
}

}  // namespace

Result<void> add_content_streams(cos::Document& doc, std::string prefix, AncestorStack& stack,
                                 std::string suffix) {
  Result<cos::Array> list = content_list(doc, stack);
  if (!list) return std::move(list).error();
  Result<void> inserted = insert_content_refs(doc, std::move(prefix), *list, std::move(suffix));
  if (!inserted) return inserted;
  // This is the first change to the page, so an error on the way here leaves its /Contents as it
  // was.
  stack.page_mut().insert(key("Contents"), cos::Object(std::move(*list)));
  return ok();
}

Result<void> add_content_refs(cos::Document& doc, std::optional<cos::Id> before,
                              AncestorStack& stack, std::optional<cos::Id> after) {
  Result<cos::Array> list = content_list(doc, stack);
  if (!list) return std::move(list).error();
  // An absent id adds nothing; with neither given, /Contents still becomes a direct array.
  if (before) list->insert(0, cos::Object(*before));
  if (after) list->push(cos::Object(*after));
  stack.page_mut().insert(key("Contents"), cos::Object(std::move(*list)));
  return ok();
}

Result<std::string> merge_contents(const cos::Document& doc, const AncestorStack& stack) {
  cos::Object value = get_raw_page_attribute(stack, "Contents");
  if (const std::optional<cos::Id> id = value.as_ref()) {
    Result<cos::Object> fetched = doc.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    value = std::move(*fetched);
  }
  // Returning before the sink starts keeps the result truly empty. An empty array, in contrast,
  // still goes through the sink's start and finish.
  if (value.is_null()) return std::string();
  Result<std::unique_ptr<cos::ZlibSink>> sink = cos::ZlibSink::start();
  if (!sink) return std::move(sink).error();

  if (const cos::Array* array = value.as_array()) {
    bool first = true;
    for (const cos::Object& element : *array) {
      if (const std::optional<cos::Id> id = element.as_ref()) {
        // Only a target that reads as null is passed over. A fetch that fails is not skipped: the
        // element goes on to copy_stream, whose error ends the merge.
        Result<cos::Object> target = doc.get_object(*id);
        if (target && target->is_null()) {
          logging::warn(kLogTarget, "content stream " + id->to_string() + " does not exist; passed over");
          continue;
        }
      }
      // The separator is written ahead of each stream but the first, so that the last token of one
      // cannot run into the first token of the next: "Q" and "q" would otherwise read as "Qq".
      // Since skipped elements never reach this point, they leave no stray line feed.
      if (!first) {
        Result<void> separated = (*sink)->write("\n");
        if (!separated) return std::move(separated).error();
      }
      first = false;
      Result<void> copied = copy_stream(doc, element, **sink);
      if (!copied) return std::move(copied).error();
    }
  } else if (value.as_stream() != nullptr) {
    Result<void> copied = copy_stream(doc, value, **sink);
    if (!copied) return std::move(copied).error();
  } else {
    return Error::io(ErrorKind::InvalidData, "page /Contents is " + std::string(value.kind_word()) +
                                                 ", neither a stream nor an array");
  }
  return (*sink)->finish();
}

}  // namespace corvel::pdf
