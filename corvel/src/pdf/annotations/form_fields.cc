#include "pdf/annotations/form_fields.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "pdf/annotations/field_ties.h"

namespace corvel::pdf {

namespace {

// The object behind a value, one reference followed; Null when it cannot
// be fetched: a damaged field is left out, not an error.
cos::Object fetched_or_null(const cos::Document& doc, const cos::Object& value) {
  const std::optional<cos::Id> id = value.as_ref();
  if (!id) return value;
  Result<cos::Object> object = doc.get_object(*id);
  return object ? std::move(*object) : cos::Object();
}

void add_once(std::vector<cos::Object>& list, cos::Object value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// The widgets that the pages' /Annots refer to, in page and annotation order.
std::vector<cos::Id> widgets_of_pages(const cos::Document& doc,
                                      const std::vector<cos::Dictionary>& pages) {
  std::vector<cos::Id> widgets;
  for (const cos::Dictionary& page : pages) {
    const cos::Object* annots = page.get("Annots");
    if (annots == nullptr) continue;
    const cos::Object list = fetched_or_null(doc, *annots);
    const cos::Array* array = list.as_array();
    if (array == nullptr) continue;
    for (const cos::Object& element : *array) {
      const std::optional<cos::Id> id = element.as_ref();
      if (!id) continue;
      const cos::Object annotation = fetched_or_null(doc, element);
      const cos::Dictionary* dict = annotation.as_dictionary();
      if (dict != nullptr && is_widget(*dict)) widgets.push_back(*id);
    }
  }
  return widgets;
}

std::optional<cos::Id> parent_of(const cos::Dictionary& node) {
  const cos::Object* parent = node.get("Parent");
  return parent != nullptr ? parent->as_ref() : std::nullopt;
}

// The kids of one field as a proper pair needs them: those that name it in
// /Parent and are `needed` (on the way up from a widget of the pages) or
// hold no widget, then the `joining` kids it does not list yet. Whether
// the list changed.
bool tidy_kids(const cos::Document& doc, cos::Id field, cos::Array& kids,
               const std::set<cos::Id>& needed, const std::vector<cos::Id>& joining) {
  cos::Array kept;
  std::set<cos::Id> listed;  // a field of many widgets is searched in log time
  bool changed = false;
  for (cos::Object& kid : kids) {
    const std::optional<cos::Id> id = kid.as_ref();
    if (id) {
      const cos::Object node = fetched_or_null(doc, kid);
      const cos::Dictionary* dict = node.as_dictionary();
      const bool own = dict != nullptr && parent_of(*dict) == field;
      const bool bare = dict != nullptr && !is_widget(*dict) && !dict->contains("Kids");
      if (!own || !(needed.contains(*id) || bare) || !listed.insert(*id).second) {
        changed = true;
        continue;
      }
    }
    kept.push(std::move(kid));
  }
  for (const cos::Id id : joining) {
    if (!listed.insert(id).second) continue;
    kept.push(cos::Object(id));
    changed = true;
  }
  kids = std::move(kept);
  return changed;
}

// Writes the tidied /Kids of one field back: into the array object when
// /Kids refers to one, else into the field.
void tidy_field(cos::Document& doc, cos::Id field, const std::set<cos::Id>& needed,
                const std::vector<cos::Id>& joining) {
  Result<cos::Object> object = doc.get_object(field);
  if (!object) return;
  cos::Dictionary* dict = object->as_dictionary();
  if (dict == nullptr) return;
  cos::Object* kids_value = dict->get_mut("Kids");
  const std::optional<cos::Id> kids_id = kids_value != nullptr ? kids_value->as_ref() : std::nullopt;
  if (kids_id) {
    Result<cos::Object> array = doc.get_object(*kids_id);
    if (array && array->as_array() != nullptr) {
      if (tidy_kids(doc, field, *array->as_array(), needed, joining)) {
        doc.set_object(*kids_id, std::move(*array));
      }
      return;
    }
  }
  // The field is a copy of its own: its /Kids is tidied where it lies.
  if (kids_value != nullptr && kids_value->as_array() != nullptr) {
    if (tidy_kids(doc, field, *kids_value->as_array(), needed, joining)) {
      doc.set_object(field, std::move(*object));
    }
    return;
  }
  cos::Array kids;
  if (!tidy_kids(doc, field, kids, needed, joining)) return;
  dict->set("Kids", cos::Object(std::move(kids)));
  doc.set_object(field, std::move(*object));
}

}  // namespace

bool is_widget(const cos::Dictionary& annotation) {
  const cos::Object* subtype = annotation.get("Subtype");
  const cos::Name* name = subtype != nullptr ? subtype->as_name() : nullptr;
  return name != nullptr && name->as_bytes() == "Widget";
}

cos::Id topmost_field(const cos::Document& doc, cos::Id widget) {
  cos::Id field = widget;
  for (std::size_t depth = 0; depth < kMaxFieldDepth; ++depth) {
    const cos::Object node = fetched_or_null(doc, cos::Object(field));
    const cos::Dictionary* dict = node.as_dictionary();
    const cos::Object* parent = dict != nullptr ? dict->get("Parent") : nullptr;
    const std::optional<cos::Id> up = parent != nullptr ? parent->as_ref() : std::nullopt;
    if (!up || *up == field) break;
    field = *up;
  }
  return field;
}

std::vector<cos::Object> fields_of_pages(const cos::Document& doc,
                                         const std::vector<cos::Dictionary>& pages) {
  std::vector<cos::Object> fields;
  for (const cos::Id widget : widgets_of_pages(doc, pages)) {
    add_once(fields, cos::Object(topmost_field(doc, widget)));
  }
  return fields;
}

Result<void> tie_fields_to_pages(cos::Document& doc, const std::vector<cos::Dictionary>& pages) {
  // Climb from every widget, recording each kid below its field; a climb
  // that meets a field already climbed from has nothing new above it.
  std::set<cos::Id> needed;
  std::vector<cos::Id> order;
  std::map<cos::Id, std::vector<cos::Id>> joining;
  for (const cos::Id widget : widgets_of_pages(doc, pages)) {
    if (!needed.insert(widget).second) continue;
    // The climb so far: a /Parent that leads back into it would make the
    // fields each other's kids.
    std::vector<cos::Id> climbed{widget};
    cos::Id node = widget;
    for (std::size_t depth = 0; depth < kMaxFieldDepth; ++depth) {
      const cos::Object object = fetched_or_null(doc, cos::Object(node));
      const cos::Dictionary* dict = object.as_dictionary();
      const std::optional<cos::Id> up = dict != nullptr ? parent_of(*dict) : std::nullopt;
      if (!up || std::find(climbed.begin(), climbed.end(), *up) != climbed.end()) break;
      climbed.push_back(*up);
      std::vector<cos::Id>& kids = joining[*up];
      if (kids.empty()) order.push_back(*up);
      kids.push_back(node);
      if (!needed.insert(*up).second) break;
      node = *up;
    }
  }
  for (const cos::Id field : order) tidy_field(doc, field, needed, joining.at(field));
  return ok();
}

std::vector<cos::Object> outermost_fields(const cos::Document& doc, std::vector<cos::Object> fields) {
  // Every field below the listed ones, each met once (a /Kids cycle ends).
  std::set<cos::Id> below;
  std::vector<std::pair<cos::Id, std::size_t>> pending;
  for (const cos::Object& field : fields) {
    if (const std::optional<cos::Id> id = field.as_ref()) pending.emplace_back(*id, 0);
  }
  while (!pending.empty()) {
    const auto [id, depth] = pending.back();
    pending.pop_back();
    if (depth >= kMaxFieldDepth) continue;
    const cos::Object node = fetched_or_null(doc, cos::Object(id));
    const cos::Dictionary* dict = node.as_dictionary();
    const cos::Object* kids_value = dict != nullptr ? dict->get("Kids") : nullptr;
    if (kids_value == nullptr) continue;
    const cos::Object kids = fetched_or_null(doc, *kids_value);
    const cos::Array* array = kids.as_array();
    if (array == nullptr) continue;
    for (const cos::Object& kid : *array) {
      const std::optional<cos::Id> kid_id = kid.as_ref();
      if (kid_id && below.insert(*kid_id).second) pending.emplace_back(*kid_id, depth + 1);
    }
  }
  std::vector<cos::Object> outermost;
  for (cos::Object& field : fields) {
    const std::optional<cos::Id> id = field.as_ref();
    if (id && below.contains(*id)) continue;
    add_once(outermost, std::move(field));
  }
  return outermost;
}

std::set<cos::Id> form_node_ids(const cos::Document& doc) {
  std::set<cos::Id> nodes;
  const cos::Object catalog = fetched_or_null(doc, doc.trailer().get("Root") != nullptr
                                                       ? *doc.trailer().get("Root")
                                                       : cos::Object());
  const cos::Dictionary* catalog_dict = catalog.as_dictionary();
  const cos::Object* form_value = catalog_dict != nullptr ? catalog_dict->get("AcroForm") : nullptr;
  if (form_value == nullptr) return nodes;
  const cos::Object form = fetched_or_null(doc, *form_value);
  const cos::Dictionary* form_dict = form.as_dictionary();
  const cos::Object* fields_value = form_dict != nullptr ? form_dict->get("Fields") : nullptr;
  if (fields_value == nullptr) return nodes;
  std::vector<std::pair<cos::Id, std::size_t>> pending;
  // Every reference met counts, those to nodes already met too: a /Kids
  // array that many fields share would otherwise be read through once for
  // each of them.
  std::size_t met = 0;
  const auto push_kids = [&](const cos::Object& list_value, std::size_t depth) {
    const cos::Object list = fetched_or_null(doc, list_value);
    const cos::Array* array = list.as_array();
    if (array == nullptr) return true;
    for (const cos::Object& kid : *array) {
      const std::optional<cos::Id> id = kid.as_ref();
      if (!id) continue;
      if (met == kMaxFormReferences) return false;
      ++met;
      if (nodes.insert(*id).second) pending.emplace_back(*id, depth);
    }
    return true;
  };
  bool complete = push_kids(*fields_value, 0);
  while (complete && !pending.empty()) {
    const auto [id, depth] = pending.back();
    pending.pop_back();
    if (depth + 1 >= kMaxFieldDepth) continue;
    const cos::Object node = fetched_or_null(doc, cos::Object(id));
    const cos::Dictionary* dict = node.as_dictionary();
    const cos::Object* kids = dict != nullptr ? dict->get("Kids") : nullptr;
    if (kids != nullptr) complete = push_kids(*kids, depth + 1);
  }
  return nodes;
}

Result<void> add_form_fields(cos::Document& doc, std::vector<cos::Object> fields) {
  if (fields.empty()) return ok();
  cos::MutateOptions create_indirect;
  create_indirect.create = true;
  create_indirect.indirect = true;
  return doc.mutate_path({"Root", "AcroForm", "Fields"}, create_indirect,
                         [&](cos::Document& d, cos::Object& value) -> Result<void> {
                           cos::Array& array = value.make_array();
                           const std::size_t held = array.size();
                           std::vector<cos::Object> all(array.begin(), array.end());
                           for (cos::Object& field : fields) all.push_back(std::move(field));
                           all = outermost_fields(d, std::move(all));
                           for (cos::Object& field : all) {
                             if (std::find(array.begin(), array.begin() + static_cast<std::ptrdiff_t>(held),
                                           field) == array.begin() + static_cast<std::ptrdiff_t>(held)) {
                               array.push(std::move(field));
                             }
                           }
                           return ok();
                         });
}

}  // namespace corvel::pdf
