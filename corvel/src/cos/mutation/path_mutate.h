#pragma once
// Change of PDF structure at a key path: the keys are walked from a start
// (the trailer, a dictionary or an object the caller holds), missing levels
// are created on request, references are followed through the document, the
// caller's edit runs once on the value at the end, and every indirect object
// passed on the way is written back.
//
// An edit is called as edit(Document&, Object&) and returns a Result<R>.
// When the walk ends before the value (a missing key without `create`), the
// edit is not run and the walk gives R's default value: nothing, an empty
// Name, Id 0 0 or 0.0. (mutate_each, for the elements of an array, lives in
// cos/mutation/mutate_each.h.)

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cos/document/document.h"
#include "cos/mutation/mutate_options.h"
#include "cos/lookup/path.h"
#include "logging/log.h"
#include "cos/lookup/reference_hops.h"

namespace corvel::cos {

// Writes an object back: with `update` through update_object_once.
void store_object(Document& doc, Id id, Object object, MutateOptions options);

namespace mutate_detail {

inline constexpr std::string_view kLogTarget = "corvel::cos::path";

template <class Edit>
using EditResult = std::invoke_result_t<Edit&, Document&, Object&>;

template <class Edit>
EditResult<Edit> default_result() {
  if constexpr (std::is_same_v<EditResult<Edit>, Result<void>>) {
    return ok();
  } else {
    return typename EditResult<Edit>::value_type{};
  }
}

using Keys = std::span<const std::string_view>;

// Numbers of the references followed since the last key was consumed.
using Chain = std::vector<std::uint32_t>;

void trace_mutating(const Path& path);
Error empty_path_error();
Error reference_cycle_error(Id id);

template <class Edit>
EditResult<Edit> walk_object(Document& doc, Object& object, Keys keys, MutateOptions options,
                             Edit& edit, Chain& chain);

template <class Edit>
EditResult<Edit> walk_dictionary(Document& doc, Dictionary& dict, Keys keys, MutateOptions options,
                                 Edit& edit) {
  Object* value = dict.get_mut(keys.front());
  if (value == nullptr) {
    if (!options.create) return default_result<Edit>();
    // Inserted directly: Dictionary::set would drop a Null value.
    dict.insert(Name::from_bytes(keys.front()), Object());
    value = dict.get_mut(keys.front());
  }
  Chain chain;
  return walk_object(doc, *value, keys.subspan(1), options, edit, chain);
}

template <class Edit>
EditResult<Edit> walk_reference(Document& doc, Object& object, Id id, Keys keys,
                                MutateOptions options, Edit& edit, Chain& chain);

template <class Edit>
EditResult<Edit> walk_new_dictionary(Document& doc, Object& object, Keys keys,
                                     MutateOptions options, Edit& edit) {
  Dictionary fresh;
  if (!options.indirect) {
    EditResult<Edit> result = walk_dictionary(doc, fresh, keys, options, edit);
    if (result) object = Object(std::move(fresh));
    return result;
  }
  // The number is taken before the walk and stays used if it fails.
  const Id id = doc.reserve_object_number();
  EditResult<Edit> result = walk_dictionary(doc, fresh, keys, options, edit);
  if (!result) return result;
  store_object(doc, id, Object(std::move(fresh)), options);
  object = Object(id);
  return result;
}

template <class Edit>
EditResult<Edit> walk_object(Document& doc, Object& object, Keys keys, MutateOptions options,
                             Edit& edit, Chain& chain) {
  if (const std::optional<Id> id = object.as_ref()) {
    return walk_reference(doc, object, *id, keys, options, edit, chain);
  }
  if (keys.empty()) return edit(doc, object);
  if (Dictionary* dict = object.as_dictionary()) {
    return walk_dictionary(doc, *dict, keys, options, edit);
  }
  if (Stream* stream = object.as_stream()) {
    return walk_dictionary(doc, stream->dictionary, keys, options, edit);
  }
  if (!options.create) return default_result<Edit>();
  return walk_new_dictionary(doc, object, keys, options, edit);
}

template <class Edit>
EditResult<Edit> walk_reference(Document& doc, Object& object, Id id, Keys keys,
                                MutateOptions options, Edit& edit, Chain& chain) {
  for (std::uint32_t seen : chain) {
    if (seen == id.index) return reference_cycle_error(id);
  }
  if (chain.size() >= kMaxReferenceHops) return reference_cycle_error(id);
  chain.push_back(id.index);
  Result<Object> fetched = doc.get_object(id);
  if (!fetched) return std::move(fetched).error();
  Object copy = std::move(*fetched);
  EditResult<Edit> result = walk_object(doc, copy, keys, options, edit, chain);
  if (!result) return result;
  if (copy.as_ref()) {
    // The walk below ended on (or made) another reference: the parent points
    // there directly, and nothing is written under this number.
    object = std::move(copy);
  } else {
    store_object(doc, id, std::move(copy), options);
  }
  return result;
}

}  // namespace mutate_detail

template <class Edit>
mutate_detail::EditResult<Edit> walk_dictionary_mut(Document& doc, Dictionary& dict,
                                                    std::span<const std::string_view> keys,
                                                    MutateOptions options, Edit& edit) {
  if (keys.empty()) return mutate_detail::empty_path_error();
  return mutate_detail::walk_dictionary(doc, dict, keys, options, edit);
}

template <class Edit>
mutate_detail::EditResult<Edit> walk_object_mut(Document& doc, Object& object,
                                                std::span<const std::string_view> keys,
                                                MutateOptions options, Edit& edit) {
  mutate_detail::Chain chain;
  return mutate_detail::walk_object(doc, object, keys, options, edit, chain);
}

// Starts at a dictionary the caller holds (and writes back, if it belongs to
// an indirect object).
template <class Edit>
mutate_detail::EditResult<Edit> mutate_path(Document& doc, Dictionary& dict, Path path,
                                            MutateOptions options, Edit edit) {
  mutate_detail::trace_mutating(path);
  return walk_dictionary_mut(doc, dict, path.keys(), options, edit);
}

// Starts at an object the caller holds; an empty path edits the object
// itself (a reference is followed first).
template <class Edit>
mutate_detail::EditResult<Edit> mutate_object_path(Document& doc, Object& object, Path path,
                                                   MutateOptions options, Edit edit) {
  mutate_detail::trace_mutating(path);
  return walk_object_mut(doc, object, path.keys(), options, edit);
}

template <class Edit>
auto Document::mutate_path(Path path, MutateOptions options, Edit edit) {
  mutate_detail::trace_mutating(path);
  Dictionary copy = trailer();
  auto result = walk_dictionary_mut(*this, copy, path.keys(), options, edit);
  if (result) set_trailer(std::move(copy));
  return result;
}

}  // namespace corvel::cos
