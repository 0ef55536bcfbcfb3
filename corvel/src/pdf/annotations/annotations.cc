/*
 * Turns an /Annots value into self-contained records, fetching the array and its elements where
 * they are references. The ids gathered by collect_field_ids decide which records count as form
 * fields, so they must be complete before read_annotations runs.
 */
#include "pdf/annotations/annotations.h"

#include <optional>
#include <utility>

namespace corvel::pdf {

void collect_field_ids(const cos::Array& elements, FieldIds& fields) {
  for (const cos::Object& element : elements) {
    if (const std::optional<cos::Id> id = element.as_ref()) fields.insert(*id);
  }
}

Result<std::vector<AnnotationRecord>> read_annotations(const cos::Document& doc, cos::Object annots,
                                                       const FieldIds& fields) {
  if (const std::optional<cos::Id> id = annots.as_ref()) {
    Result<cos::Object> fetched = doc.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    annots = std::move(*fetched);
  }
  std::vector<AnnotationRecord> records;
  cos::Array* array = annots.as_array();
  if (array == nullptr) return records;
  for (cos::Object& element : *array) {
    const std::optional<cos::Id> id = element.as_ref();
    // Taken from the reference before the element is moved and replaced by its target; an
    // annotation written directly into the array has no id and so is not marked as a field.
    const bool is_field = id && !fields.empty() && fields.contains(*id);
    cos::Object value = std::move(element);
    if (id) {
      Result<cos::Object> fetched = doc.get_object(*id);
      if (!fetched) return std::move(fetched).error();
      value = std::move(*fetched);
    }
    cos::Dictionary* dict = value.as_dictionary();
    if (dict == nullptr) continue;
    AnnotationRecord record;
    // The /Rect leaves the dictionary even when it cannot be read, so record.rect is the one place
    // to look for it.
    if (std::optional<cos::Object> rect = dict->remove("Rect")) {
      Result<Rectangle> read = Rectangle::from_object(doc, *rect);
      if (read) record.rect = *read;
    }
    record.dictionary = std::move(*dict);
    record.is_field = is_field;
    record.id = id;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace corvel::pdf
