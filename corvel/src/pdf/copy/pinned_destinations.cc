/*
 * Rewrites destinations that only the source document can interpret into explicit ones starting
 * with a source page reference or null. Objects fetched by the copier pass through get_object,
 * which calls pin; pages copied directly are handed to pin by the caller. Pinning must come before
 * the copier rewrites references, as its results still carry source numbers.
 */
#include "pdf/copy/pinned_destinations.h"

#include <cmath>
#include <string>
#include <utility>

namespace corvel::pdf {

namespace {

// A destination that leads nowhere: readers take it and do nothing.
cos::Object nowhere() { return cos::Object(cos::Array{cos::Object(), cos::Object::name("Fit")}); }

bool is_goto_action(const cos::Dictionary& dict) {
  const cos::Object* kind = dict.get("S");
  return kind != nullptr && kind->as_name() != nullptr && kind->as_name()->as_bytes() == "GoTo";
}

}  // namespace

Result<cos::Object> PinnedDestinationResolver::get_object(cos::Id id) const {
  Result<cos::Object> fetched = inner_.get_object(id);
  if (fetched) pin(*fetched);
  return fetched;
}

// Walks nested values with a work list but does not follow references; the objects behind them are
// pinned when they are fetched themselves.
void PinnedDestinationResolver::pin(cos::Object& object) const {
  std::vector<cos::Object*> work{&object};
  while (!work.empty()) {
    cos::Object* current = work.back();
    work.pop_back();
    cos::Dictionary* dict = current->as_dictionary();
    if (cos::Stream* stream = current->as_stream()) dict = &stream->dictionary;
    if (dict != nullptr) {
      // A link's or a bookmark's /Dest, a GoTo action's /D.
      cos::Object* value = dict->get_mut("Dest");
      // /D is looked at only when the dictionary has no /Dest.
      if (value == nullptr && is_goto_action(*dict)) value = dict->get_mut("D");
      if (value != nullptr) {
        if (std::optional<cos::Object> fixed = pinned(*value)) *value = std::move(*fixed);
      }
      for (auto& entry : *dict) work.push_back(&entry.second);
    } else if (cos::Array* array = current->as_array()) {
      for (cos::Object& element : *array) work.push_back(&element);
    }
  }
}

std::optional<cos::Object> PinnedDestinationResolver::pinned(const cos::Object& destination) const {
  // The value may itself be a reference, so it is resolved in the source before its kind is
  // tested.
  cos::Object value = follow_destination(source_, destination);
  const std::string* key = value.as_string_bytes();
  std::string name_bytes;
  if (const cos::Name* name = value.as_name()) {
    name_bytes = std::string(name->as_bytes());
    key = &name_bytes;
  }
  if (key != nullptr) {
    std::optional<cos::Object> found = names_.find(*key);
    if (!found) return nowhere();
    return pinned_array(std::move(*found->as_array()));
  }
  cos::Array* array = value.as_array();
  // No result means the value stays as written, for example an array that already names a page
  // object.
  if (array == nullptr || array->empty() || !(*array)[0].as_number()) return std::nullopt;
  return pinned_array(std::move(*array));
}

cos::Object PinnedDestinationResolver::pinned_array(cos::Array destination) const {
  if (destination.empty()) return nowhere();
  cos::Object& page = destination[0];
  if (const std::optional<double> number = page.as_number()) {
    const double k = *number;
    // With three pages, 2 gives the third page, while 3, -1 and 1.5 give null. The range is tested
    // before the cast, which is undefined for values that do not fit. The rest of the array is
    // kept.
    const bool in_range = k >= 0 && k == std::floor(k) && k < static_cast<double>(page_ids_.size());
    page = in_range ? cos::Object(page_ids_[static_cast<std::size_t>(k)]) : cos::Object();
  }
  return cos::Object(std::move(destination));
}

}  // namespace corvel::pdf
