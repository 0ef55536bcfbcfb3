/*
 * Re-points annotations at their new page by editing fetched objects and storing back the ones
 * that changed. Referenced annotations go through point_indirect, which stores each one itself;
 * direct ones are edited inside their array, which is stored once after the loop. The caller's
 * done set carries annotation and array ids from page to page, so pages should be passed in the
 * order in which they may claim shared annotations.
 */
#include "pdf/annotations/annotation_owner.h"

#include <optional>
#include <utility>

namespace corvel::pdf {

namespace {

// Points one direct annotation of an /Annots array at `page`; true when it changed.
bool point_direct(cos::Object& element, cos::Id page) {
  cos::Dictionary* annotation = element.as_dictionary();
  if (annotation == nullptr || !annotation->contains("P")) return false;
  if (const cos::Object* owner = annotation->get("P"); owner != nullptr && owner->as_ref() == page) {
    return false;
  }
  annotation->set("P", cos::Object(page));
  return true;
}

// Points the annotation behind a reference at `page`, once.
Result<void> point_indirect(cos::Document& doc, cos::Id id, cos::Id page, std::set<cos::Id>& done) {
  // The id is recorded before the fetch, so a second reference, on this page or a later one, ends
  // here and the first page keeps the annotation.
  if (!done.insert(id).second) return ok();
  Result<cos::Object> annotation = doc.get_object(id);
  if (!annotation) return std::move(annotation).error();
  cos::Dictionary* dict = annotation->as_dictionary();
  if (dict == nullptr || !dict->contains("P")) return ok();
  if (const cos::Object* owner = dict->get("P"); owner != nullptr && owner->as_ref() == page) {
    return ok();
  }
  dict->set("P", cos::Object(page));
  doc.set_object(id, std::move(*annotation));
  return ok();
}

}  // namespace

Result<void> point_annotations_at(cos::Document& doc, cos::Id page, std::set<cos::Id>& done) {
  Result<cos::Object> page_object = doc.get_object(page);
  if (!page_object) return std::move(page_object).error();
  cos::Dictionary* page_dict = page_object->as_dictionary();
  if (page_dict == nullptr) return ok();
  cos::Object* annots = page_dict->get_mut("Annots");
  if (annots == nullptr) return ok();

  const std::optional<cos::Id> array_id = annots->as_ref();
  cos::Object array_object;
  if (array_id) {
    if (!done.insert(*array_id).second) return ok();
    Result<cos::Object> fetched = doc.get_object(*array_id);
    if (!fetched) return std::move(fetched).error();
    array_object = std::move(*fetched);
  }
  // The pointer leads into array_object or page_object, so edits made through it are stored when
  // that owner is moved into the document below.
  cos::Array* array = array_id ? array_object.as_array() : annots->as_array();
  if (array == nullptr) return ok();
  bool changed = false;
  for (cos::Object& element : *array) {
    if (const std::optional<cos::Id> id = element.as_ref()) {
      Result<void> pointed = point_indirect(doc, *id, page, done);
      if (!pointed) return pointed;
    } else {
      // The call stands left of the || so that it runs for every direct element; the other way
      // round, the first change would short-circuit the rest.
      changed = point_direct(element, page) || changed;
    }
  }
  if (!changed) return ok();
  if (array_id) {
    doc.set_object(*array_id, std::move(array_object));
  } else {
    doc.set_object(page, std::move(*page_object));
  }
  return ok();
}

}  // namespace corvel::pdf
