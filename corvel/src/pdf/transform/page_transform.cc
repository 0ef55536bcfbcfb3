/*
 * Applies a matrix to one page: new operators in front of the content draw it through the matrix,
 * and the page's boxes, patterns and annotations are then mapped to match. The helpers reach
 * possibly shared objects through ScopedMapping::map, which decides whether a value is changed in
 * place, copied or already done. Its memo belongs to the document's update scope, so separate
 * calls within one step cooperate. Pages that stay as they are must be passed to hold_page_objects
 * before the first transform. transform_page has to run before mutate_crop_and_media_box, because
 * it clips to the visible box as it was before the change.
 */
#include "pdf/transform/page_transform.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "pdf/content/content_streams.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_fault.h"
#include "pdf/transform/scoped_mapping.h"
#include "pdf/transform/transform_annotation.h"
#include "pdf/transform/turned_fields.h"

namespace corvel::pdf {

namespace {

// The two sets differ only in `create`: map_box leaves it off, map_resources turns it on.
constexpr cos::MutateOptions kIndirect{.create = false, .update = false, .indirect = true};
constexpr cos::MutateOptions kCreateIndirect{.create = true, .update = false, .indirect = true};

// Runs on the value that ScopedMapping::map has reached behind any references. The rectangle is
// read completely before `value` is assigned, so a failure leaves the old box in place.
Result<void> map_box_value(ScopedMapping& mapping, cos::Object& value) {
  Result<Rectangle> read = Rectangle::from_object(mapping.doc(), value);
  if (!read) return std::move(read).error();
  value = rectangle_object(read->transform(mapping.matrix()));
  return ok();
}

// Maps the page's own box `key`, an inherited one copied down first. A box
// that is null, or an optional box that is no rectangle, is no box: the key
// goes, so that the bad value is not written back as a box.
Result<void> map_box(ScopedMapping& mapping, AncestorStack& stack, std::string_view key) {
  attribute_detail::copy_inherited_onto_page(mapping.doc(), stack, key, kIndirect);
  const cos::Object* own = stack.page().get(key);
  if (own == nullptr) return ok();
  if (!is_value(mapping.doc(), key, own)) {
    stack.page_mut().remove(key);
    return ok();
  }
  cos::Object* slot = stack.page_mut().get_mut(key);
  // Going through the mapping matters when two boxes name the same array: the first maps it, the
  // second finds it done. Mapping the slot directly would apply the matrix twice.
  Result<void> mapped =
      mapping.map(*slot, [&mapping](cos::Object& value) { return map_box_value(mapping, value); });
  if (!mapped) return in_page_entry(std::move(mapped).error(), key);
  return ok();
}

Result<void> concat_pattern_matrix(ScopedMapping& mapping, cos::Object& pattern) {
  cos::Dictionary* dict = pattern.as_dictionary();
  if (dict == nullptr) {
    // A tiling pattern is a stream and a shading pattern may be a plain dictionary; both keep
    // /Matrix in their dictionary. Anything else is passed over without an error.
    cos::Stream* stream = pattern.as_stream();
    if (stream == nullptr) return ok();
    dict = &stream->dictionary;
  }
  const cos::Object* stored = dict->get("Matrix");
  // A missing or null /Matrix means the identity, so the page matrix alone is then the result.
  Matrix result = mapping.matrix();
  if (stored != nullptr && !stored->is_null()) {
    Result<Matrix> old = Matrix::from_object(mapping.doc(), *stored);
    if (!old) return std::move(old).error();
    // The pattern's own matrix applies first and the page matrix after it. With a pattern scaled
    // by 2 and a page shifted right by 10, x = 1 goes to 2 and then to 12; the other order would
    // give 22.
    result = Matrix::concat(mapping.matrix(), *old);
  }
  dict->insert(cos::Name::from_bytes("Matrix"), matrix_object(result));
  return ok();
}

Result<void> map_patterns(ScopedMapping& mapping, cos::Object& patterns) {
  cos::Dictionary* dict = patterns.as_dictionary();
  if (dict == nullptr) return ok();
  // Only the values change here, not the keys, so the iteration stays valid. Two names for one
  // pattern object map it once, as the second finds it in the memo. An error stops the loop with
  // earlier patterns already mapped.
  for (auto& [name, pattern] : *dict) {
    Result<void> mapped = mapping.map(
        pattern, [&mapping](cos::Object& value) { return concat_pattern_matrix(mapping, value); });
    if (!mapped) return mapped;
  }
  return ok();
}

// Whether the resources behind `value` hold patterns: resources without
// any are not touched, so pages with other matrices need no copy of them.
bool has_patterns(const cos::Document& doc, const cos::Object& value) {
  // Whatever cannot be resolved counts as having no patterns, so unreadable resources do not fail
  // the transform.
  Result<cos::Object> resources = doc.resolve(value);
  if (!resources || resources->as_dictionary() == nullptr) return false;
  const cos::Object* patterns = resources->as_dictionary()->get("Pattern");
  if (patterns == nullptr) return false;
  Result<cos::Object> resolved = doc.resolve(*patterns);
  return resolved && resolved->as_dictionary() != nullptr && !resolved->as_dictionary()->empty();
}

Result<void> map_resources(ScopedMapping& mapping, AncestorStack& stack) {
  attribute_detail::copy_inherited_onto_page(mapping.doc(), stack, "Resources", kCreateIndirect);
  cos::Object* slot = stack.page_mut().get_mut("Resources");
  if (slot == nullptr || !has_patterns(mapping.doc(), *slot)) return ok();
  // Three levels are claimed separately: the resources, the /Pattern dictionary and each pattern.
  // When a page with another matrix gets a copy of the resources, that copy still names the
  // original patterns, and the inner calls give it copies of those too.
  return mapping.map(*slot, [&mapping](cos::Object& resources) -> Result<void> {
    cos::Dictionary* dict = resources.as_dictionary();
    if (dict == nullptr) return ok();
    cos::Object* patterns = dict->get_mut("Pattern");
    if (patterns == nullptr) return ok();
    return mapping.map(*patterns,
                       [&mapping](cos::Object& value) { return map_patterns(mapping, value); });
  });
}

bool is_popup(const cos::Document& doc, const cos::Object& annotation) {
  Result<cos::Object> value = doc.resolve(annotation);
  // An annotation that cannot be read, or whose /Subtype is not a direct name, counts as no popup
  // and is judged by its own position alone.
  if (!value || value->as_dictionary() == nullptr) return false;
  const cos::Object* subtype = value->as_dictionary()->get("Subtype");
  return subtype != nullptr && subtype->as_name() != nullptr &&
         subtype->as_name()->as_bytes() == "Popup";
}

// The reference an annotation holds under `key`, if any.
std::optional<cos::Id> reference_in(const cos::Document& doc, const cos::Object& annotation,
                                    std::string_view key) {
  Result<cos::Object> value = doc.resolve(annotation);
  if (!value || value->as_dictionary() == nullptr) return std::nullopt;
  const cos::Object* entry = value->as_dictionary()->get(key);
  // The entry is returned as a reference, not resolved, because leave_out_unseen compares object
  // numbers. A value stored directly gives nothing.
  return entry != nullptr ? entry->as_ref() : std::nullopt;
}

// Leaves out of a turned page's /Annots the annotations nothing of which
// showed (`outside`, by position; `gone` holds their numbers, before and
// after the mapping), a popup whose parent goes with them, and the /Popup
// entry of an annotation that stays whose popup went.
void leave_out_unseen(cos::Document& doc, cos::Array& annotations,
                      const std::vector<bool>& outside, std::set<cos::Id> gone) {
  if (std::find(outside.begin(), outside.end(), true) == outside.end()) return;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // Mapping may have repointed the slot to a copy. If annotation 12 was copied to 40, `gone`
    // already holds 12 from the caller and gets 40 here, so a /Parent naming either one is
    // recognised.
    if (const std::optional<cos::Id> id = annotations[i].as_ref(); id && outside[i]) gone.insert(*id);
  }
  std::vector<bool> leave = outside;
  // Runs after all unseen annotations are in `gone`, since a popup may stand before its parent in
  // the array.
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (leave[i] || !is_popup(doc, annotations[i])) continue;
    const std::optional<cos::Id> parent = reference_in(doc, annotations[i], "Parent");
    if (!parent || gone.count(*parent) == 0) continue;
    leave[i] = true;
    if (const std::optional<cos::Id> id = annotations[i].as_ref()) gone.insert(*id);
  }
  cos::Array kept;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (leave[i]) continue;
    cos::Object& annotation = annotations[i];
    const std::optional<cos::Id> popup = reference_in(doc, annotation, "Popup");
    if (popup && gone.count(*popup) > 0) {
      if (const std::optional<cos::Id> id = annotation.as_ref()) {
        // get_object yields a value, so the change must be stored back to take effect. The
        // annotation is already mapped by now, and what is edited is the version this page's slot
        // names. If it cannot be read, it is kept as it is.
        if (Result<cos::Object> stored = doc.get_object(*id); stored && stored->as_dictionary()) {
          stored->as_dictionary()->remove("Popup");
          doc.set_object(*id, std::move(*stored));
        }
      } else if (cos::Dictionary* dict = annotation.as_dictionary()) {
        dict->remove("Popup");
      }
    }
    kept.push(std::move(annotation));
  }
  annotations = std::move(kept);
}

// `turned_from`: the page's visible box before a turn that keeps no side
// upright, whose annotations turn with their appearances and are cut to it.
Result<void> map_annotations(ScopedMapping& mapping, AncestorStack& stack,
                             const std::optional<Rectangle>& turned_from = std::nullopt) {
  cos::Object* slot = stack.page_mut().get_mut("Annots");
  if (slot == nullptr) return ok();
  return mapping.map(*slot, [&mapping, &turned_from](cos::Object& value) -> Result<void> {
    // Anything that is not an array becomes an empty one, but just a dictionary is logged. Behind
    // a reference to a missing object the replacement is dropped, because ScopedMapping stores
    // nothing under such a number.
    if (value.as_array() == nullptr) {
      if (value.as_dictionary() != nullptr) {
        logging::warn("corvel::pdf", "page /Annots is a dictionary, not an array; replaced by an "
                                     "empty array");
      }
      value = cos::Object(cos::Array());
      return ok();
    }
    std::size_t position = 0;
    std::vector<bool> outside;
    std::set<cos::Id> gone;
    for (cos::Object& annotation : *value.as_array()) {
      ++position;
      // Taken before the mapping, which may repoint the slot; error texts and `gone` need the
      // number the document used until then. A direct annotation is named by its position, counted
      // from 1.
      const std::optional<cos::Id> id = annotation.as_ref();
      const std::string name = "annotation " + (id ? id->to_string()
                                                    : std::to_string(position) + " of /Annots");
      ClipReach reach = ClipReach::Inside;
      Result<void> mapped = mapping.map(annotation, [&](cos::Object& dict) -> Result<void> {
        if (!turned_from) return transform_annotation(mapping, dict, name);
        Result<ClipReach> turned = turn_annotation(mapping, dict, *turned_from, name);
        if (!turned) return std::move(turned).error();
        reach = *turned;
        return ok();
      });
      if (!mapped) return mapped;
      // One entry per annotation, in array order: leave_out_unseen uses the same index for both.
      outside.push_back(reach == ClipReach::Outside);
      if (id && reach == ClipReach::Outside) gone.insert(*id);
    }
    // Done inside the edit of the array, so that the shortened array is the one the mapping
    // stores.
    if (turned_from) leave_out_unseen(mapping.doc(), *value.as_array(), outside, std::move(gone));
    return ok();
  });
}

}  // namespace

Result<void> transform_page(cos::Document& doc, AncestorStack& stack, const Matrix& matrix) {
  TurnedForm form;
  return transform_page(doc, stack, matrix, form);
}

Result<void> transform_page(cos::Document& doc, AncestorStack& stack, const Matrix& matrix,
                            TurnedForm& form) {
  // Read before anything is mapped. This box is both the clip below and the area to which turned
  // annotations are cut.
  Result<Rectangle> visible = visible_box(doc, stack);
  if (!visible) return std::move(visible).error();
  std::string prefix;
  Result<void> written = matrix.write(prefix);
  if (!written) return written;
  // The clip comes after cm, so its rectangle passes through the matrix with the content. With a
  // visible box from x = 0 to 200 and a shift of 100, the content shows from 100 to 300; clipping
  // first would cut it off at 200. "n" ends the path without painting it.
  prefix += " cm\n";
  written = visible->write_xywh(prefix);
  if (!written) return written;
  prefix += " re W n\n";

  // The first change to the page. Errors up to here leave it untouched; later ones can leave it
  // partly mapped.
  Result<void> added = add_content_streams(doc, std::move(prefix), stack, std::string());
  if (!added) return added;
  ScopedMapping mapping(doc, matrix);
  for (std::string_view key : {"BleedBox", "ArtBox", "TrimBox"}) {
    Result<void> mapped = map_box(mapping, stack, key);
    if (!mapped) return mapped;
  }
  Result<void> patterns = map_resources(mapping, stack);
  if (!patterns) return in_page_entry(std::move(patterns).error(), "Resources");
  // Must come before map_annotations, so that the widgets are drawn from annotations this call has
  // not mapped yet.
  if (!keeps_axes(matrix)) {
    Result<void> fields = draw_turned_fields(doc, stack, matrix, *visible, form);
    if (!fields) return in_page_entry(std::move(fields).error(), "Annots");
  }
  Result<void> annotations =
      map_annotations(mapping, stack, keeps_axes(matrix) ? std::nullopt : std::optional(*visible));
  if (!annotations) return in_page_entry(std::move(annotations).error(), "Annots");
  return ok();
}

Result<void> mutate_crop_and_media_box(cos::Document& doc, AncestorStack& stack,
                                       const Matrix& matrix) {
  // A new mapping, but with the same memo: an array that /CropBox shares with a box already mapped
  // by this matrix in the same scope is not mapped again.
  ScopedMapping mapping(doc, matrix);
  Result<void> crop = map_box(mapping, stack, "CropBox");
  if (!crop) return crop;
  return map_box(mapping, stack, "MediaBox");
}

// The order matters because a claim on an object already in the memo does nothing for a holding
// mapping: after a transform, the object would already be changed in place and could no longer be
// held.
void hold_page_objects(cos::Document& doc, const AncestorStack& stack) {
  if (stack.empty()) return;
  // The page alone, its inherited entries as they are stored: nothing is
  // copied onto it, and no object is added for it.
  cos::Dictionary page = stack.page();
  for (std::string_view key : {"CropBox", "MediaBox", "Resources"}) {
    if (page.contains(key)) continue;
    // Fetched raw so that a reference stays a reference: its object number is what gets marked as
    // held, and a resolved value would have none.
    cos::Object inherited = get_raw_page_attribute(stack, key);
    if (!inherited.is_null()) page.insert(cos::Name::from_bytes(key), std::move(inherited));
  }
  // A stack of just this copy has no ancestors to inherit from, and removing or replacing a box on
  // it does not reach the real page.
  AncestorStack alone;
  alone.push(std::move(page));
  ScopedMapping holding = ScopedMapping::holding(doc);
  // Includes the crop and media boxes, so that the hold also covers mutate_crop_and_media_box. The
  // results are dropped because a page left alone must not fail the step.
  for (std::string_view key : {"BleedBox", "ArtBox", "TrimBox", "CropBox", "MediaBox"}) {
    (void)map_box(holding, alone, key);
  }
  (void)map_resources(holding, alone);
  (void)map_annotations(holding, alone);
}

Result<void> mutate_each_matrix(cos::Document& doc, cos::Object& patterns, const Matrix& matrix) {
  // `patterns` must be the dictionary itself, as a reference to one is not followed. Patterns
  // stored directly in it have no memo entry, so a second call would apply the matrix to them
  // again.
  ScopedMapping mapping(doc, matrix);
  return map_patterns(mapping, patterns);
}

}  // namespace corvel::pdf
