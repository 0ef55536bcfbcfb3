/*
 * Copies object graphs between documents without recursion. deep_copy fetches queued source
 * objects through the resolver chain, and rewrite replaces their references with destination
 * numbers, queueing each object it meets for the first time. The map from source to destination
 * numbers lasts as long as the copier, so several deep_copy calls share what they copied.
 */
#include "pdf/copy/object_copier.h"

#include <utility>

namespace corvel::pdf {

namespace {

// Only a /Type written directly as a name counts; one behind a reference is not followed.
bool is_page_tree_dictionary(const cos::Object& object) {
  const cos::Dictionary* dict = object.as_dictionary();
  if (dict == nullptr) return false;
  const cos::Object* type = dict->get("Type");
  if (type == nullptr) return false;
  const cos::Name* name = type->as_name();
  return name != nullptr && (name->as_bytes() == "Page" || name->as_bytes() == "Pages");
}

}  // namespace

Result<cos::Object> fetch_carried(const cos::Document& source, cos::Id id) {
  Result<cos::Object> fetched = source.get_object(id);
  if (!fetched) return fetched;
  // Only streams whose data are still in the file need carrying, and a failure there fails the
  // fetch.
  if (cos::Stream* stream = fetched->as_stream(); stream != nullptr && stream->source.is_file()) {
    Result<void> carried = source.carry_stream(*stream);
    if (!carried) return std::move(carried).error();
  }
  return fetched;
}

void PageFilterResolver::exclude_page(std::uint64_t index) {
  if (index < page_ids_.size()) excluded_.insert(key(page_ids_[static_cast<std::size_t>(index)]));
}

Result<cos::Object> PageFilterResolver::get_object(cos::Id id) const {
  // Checked first, so an excluded page is not even fetched.
  if (excluded_.contains(key(id))) return cos::Object();
  Result<cos::Object> fetched = inner_.get_object(id);
  if (fetched && is_page_tree_dictionary(*fetched)) return cos::Object();
  return fetched;
}

Result<cos::Object> FieldTieResolver::get_object(cos::Id id) const {
  Result<cos::Object> fetched = inner_.get_object(id);
  if (fetched && !ties_.empty()) {
    // Objects filtered to null are no dictionaries and pass unchanged.
    if (cos::Dictionary* node = fetched->as_dictionary()) ties_.tie(id, *node);
  }
  return fetched;
}

std::optional<cos::Id> ObjectCopier::find_copy(cos::Id source) const {
  const auto it = map_.find(key(source));
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

void ObjectCopier::rewrite(cos::Object& object, std::vector<cos::Id>& pending) {
  // Pre-order, elements and entries in their order: children are pushed in
  // reverse so that they come off the stack first to last.
  std::vector<cos::Object*> work{&object};
  while (!work.empty()) {
    cos::Object* current = work.back();
    work.pop_back();
    if (const std::optional<cos::Id> id = current->as_ref()) {
      // The number is recorded before the object is fetched, which is what ends cycles: if A
      // refers to B and B to A, the second meeting with A finds its entry and queues nothing.
      const auto [it, inserted] = map_.try_emplace(key(*id), cos::Id{});
      if (inserted) {
        it->second = destination_.reserve_object_number();
        pending.push_back(*id);
      }
      *current = cos::Object(it->second);
    } else if (cos::Array* array = current->as_array()) {
      for (auto e = array->items().rbegin(); e != array->items().rend(); ++e) work.push_back(&*e);
    } else if (cos::Dictionary* dict = current->as_dictionary()) {
      for (auto e = dict->end(); e != dict->begin();) work.push_back(&(--e)->second);
    } else if (cos::Stream* stream = current->as_stream()) {
      // Only the dictionary can hold references; the stream's data are left alone.
      cos::Dictionary& d = stream->dictionary;
      for (auto e = d.end(); e != d.begin();) work.push_back(&(--e)->second);
    }
  }
}

Result<void> ObjectCopier::deep_copy(cos::Object& object) {
  std::vector<cos::Id> pending;
  rewrite(object, pending);
  while (!pending.empty()) {
    const cos::Id id = pending.back();
    pending.pop_back();
    Result<cos::Object> fetched = source_.get_object(id);
    if (!fetched) return std::move(fetched).error();
    rewrite(*fetched, pending);
    // Every queued id was mapped by rewrite, so at() finds it.
    destination_.set_object(map_.at(key(id)), std::move(*fetched));
  }
  return ok();
}

}  // namespace corvel::pdf
