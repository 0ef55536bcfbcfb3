/*
 * Walks outward from the trailer's values and keeps those changed ids that the walk meets. One
 * stack of pending ids drives it: each id is searched for in the sorted list, marked once, and its
 * cache entry, live or dehydrated, is scanned for more references. The marks then filter the list
 * in its own order.
 */
#include "cos/write/reachable_objects.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "cos/syntax/parser.h"

namespace corvel::cos {
namespace {

// Every reference inside `root`, without recursion: hostile nesting needs
// no deep stack.
void collect_refs(const Object& root, std::vector<Id>& out) {
  // Holds pointers into `root`, which must not change during the walk. References are recorded
  // here, not followed.
  std::vector<const Object*> pending{&root};
  while (!pending.empty()) {
    const Object* object = pending.back();
    pending.pop_back();
    if (const auto id = object->as_ref()) {
      out.push_back(*id);
    } else if (const Array* array = object->as_array()) {
      for (const Object& item : *array) pending.push_back(&item);
    } else if (const Dictionary* dict = object->as_dictionary()) {
      for (const auto& [key, value] : *dict) pending.push_back(&value);
    } else if (const Stream* stream = object->as_stream()) {
      for (const auto& [key, value] : stream->dictionary) pending.push_back(&value);
    }
  }
}

// A dehydrated entry is read back from its bytes to find its references;
// a stream's data hold none.
void collect_entry_refs(const CacheEntry& entry, std::vector<Id>& out) {
  if (const Object* const* live = std::get_if<const Object*>(&entry)) {
    collect_refs(**live, out);
    return;
  }
  const DehydratedObject& form = *std::get<const DehydratedObject*>(entry);
  const std::string& bytes = std::holds_alternative<DehydratedPlain>(form)
                                 ? std::get<DehydratedPlain>(form).bytes
                                 : std::get<DehydratedStream>(form).dictionary_bytes;
  // The parsed temporary lives until the call returns, so the pointers taken into it stay valid.
  collect_refs(parse_object_from_bytes(bytes), out);
}

}  // namespace

std::vector<Id> reachable_changed_ids(const ObjectCache& cache, const Dictionary& trailer,
                                      const std::vector<Id>& ids) {
  // Marks by position in `ids`: object numbers may lie anywhere up to 2^32.
  std::vector<bool> seen(ids.size(), false);
  std::vector<Id> pending;
  for (const auto& [key, value] : trailer) collect_refs(value, pending);
  while (!pending.empty()) {
    const Id id = pending.back();
    pending.pop_back();
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    // The search gives the first id not less than this one, so an id missing from the list shows
    // up only by this comparison.
    if (at == ids.end() || *at != id) continue;
    const auto position = static_cast<std::size_t>(at - ids.begin());
    // Marks end cycles, such as two objects that refer to each other, and absorb ids pushed more
    // than once.
    if (seen[position]) continue;
    seen[position] = true;
    if (const auto entry = cache.get_for_writing(id)) collect_entry_refs(entry->first, pending);
  }
  std::vector<Id> kept;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (seen[i]) kept.push_back(ids[i]);
  }
  return kept;
}

}  // namespace corvel::cos
