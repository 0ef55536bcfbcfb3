/*
 * Moves a document's objects between three maps so that a number sits in at most one of them. A
 * changed object goes from live to bytes in trim and back to live in get, and counts as changed
 * either way until commit_written or take_streams; a clean one is simply dropped by trim. Lookups
 * need the generation to match too, so a number can be held and still not be found.
 */
#include "cos/store/object_cache.h"

#include "cos/syntax/parser.h"
#include "cos/objects/stream_framing.h"
#include "errors/stop.h"

namespace corvel::cos {

namespace {

DehydratedObject dehydrate(Object object) {
  if (Stream* stream = object.as_stream()) {
    std::string bytes;
    StringSink sink(bytes);
    if (!stream->dictionary.render(sink, 0)) stop("Failed to dehydrate a stream dictionary.");
    return DehydratedStream{std::move(bytes), std::move(stream->source)};
  }
  std::string bytes;
  if (!object.render_append(bytes, 0)) stop("Failed to dehydrate an object.");
  return DehydratedPlain{std::move(bytes)};
}

Object rehydrate(DehydratedObject form) {
  if (auto* plain = std::get_if<DehydratedPlain>(&form)) {
    return parse_object_from_bytes(plain->bytes);
  }
  auto& stream = std::get<DehydratedStream>(form);
  Object dictionary = parse_object_from_bytes(stream.dictionary_bytes);
  Dictionary* dict = dictionary.as_dictionary();
  // The bytes were rendered from a dictionary, so anything else here is a broken invariant, not
  // bad input.
  if (dict == nullptr) stop("Rehydrated dictionary is not a dictionary.");
  return Object::from_stream(Stream{std::move(*dict), std::move(stream.source)});
}

}  // namespace

Result<void> render_cache_entry(const CacheEntry& entry, ByteSink& sink) {
  if (const Object* const* live = std::get_if<const Object*>(&entry))
    return (*live)->render(sink, 0);
  const DehydratedObject& form = *std::get<const DehydratedObject*>(entry);
  if (const auto* plain = std::get_if<DehydratedPlain>(&form)) return sink.write(plain->bytes);
  const auto& stream = std::get<DehydratedStream>(form);
  return render_through(sink, [&](RenderOut& out) {
    out.put(stream.dictionary_bytes);
    return render_stream_data(stream.source, out);
  });
}

// The pointer holds only while the entry stays in its map, so not across a trim or commit_written
// that moves it. A change made through a pointer into clean_ is not listed by changed_ids; insert
// with `clean` false records it.
Object* ObjectCache::get(Id id) {
  if (auto it = clean_.find(id.index);
      it != clean_.end() && it->second.generation == id.generation) {
    it->second.untouched = false;
    return &it->second.object;
  }
  if (auto it = dehydrated_.find(id.index);
      it != dehydrated_.end() && it->second.generation == id.generation) {
    DehydratedObject form = std::move(it->second.form);
    dehydrated_.erase(it);
    LiveEntry& live = modified_[id.index];
    live = LiveEntry{rehydrate(std::move(form)), id.generation, false};
    return &live.object;
  }
  if (auto it = modified_.find(id.index);
      it != modified_.end() && it->second.generation == id.generation) {
    it->second.untouched = false;
    return &it->second.object;
  }
  return nullptr;
}

void ObjectCache::insert(std::uint32_t number, std::uint16_t generation, Object object,
                         bool clean) {
  // A stale entry left in clean_ would be found by get before the new one in modified_, and one
  // left in dehydrated_ would be written in its place.
  dehydrated_.erase(number);
  (clean ? modified_ : clean_).erase(number);
  (clean ? clean_ : modified_)[number] = LiveEntry{std::move(object), generation, false};
}

// Leaves the untouched mark alone, so writing an entry does not save it from the next trim.
std::optional<std::pair<CacheEntry, bool>> ObjectCache::get_for_writing(Id id) const {
  if (auto it = dehydrated_.find(id.index);
      it != dehydrated_.end() && it->second.generation == id.generation) {
    return std::pair<CacheEntry, bool>(&it->second.form, it->second.mergeable);
  }
  for (const auto* map : {&modified_, &clean_}) {
    if (auto it = map->find(id.index); it != map->end() && it->second.generation == id.generation) {
      return std::pair<CacheEntry, bool>(&it->second.object, it->second.object.is_mergeable());
    }
  }
  return std::nullopt;
}

// Ascending within each map, not overall: 3 and 7 modified with 5 dehydrated give 3, 7, 5.
std::vector<Id> ObjectCache::changed_ids() const {
  std::vector<Id> ids;
  ids.reserve(change_count());
  for (const auto& [number, entry] : modified_) ids.push_back(Id{number, entry.generation});
  for (const auto& [number, entry] : dehydrated_) ids.push_back(Id{number, entry.generation});
  return ids;
}

void ObjectCache::mark_untouched() {
  for (auto& [number, entry] : clean_) entry.untouched = true;
  for (auto& [number, entry] : modified_) entry.untouched = true;
}

void ObjectCache::trim() {
  std::erase_if(clean_, [](const auto& item) { return item.second.untouched; });
  for (auto it = modified_.begin(); it != modified_.end();) {
    if (!it->second.untouched) {
      ++it;
      continue;
    }
    LiveEntry entry = std::move(it->second);
    const std::uint32_t number = it->first;
    it = modified_.erase(it);
    // Asked before dehydrate takes the object: get_for_writing needs the answer, and the bytes
    // alone do not carry it.
    const bool mergeable = entry.object.is_mergeable();
    dehydrated_[number] = DehydratedEntry{dehydrate(std::move(entry.object)), entry.generation,
                                          entry.untouched, mergeable};
  }
}

// Entries keep their untouched mark as they move, so a marked one that nobody reads is dropped by
// the next trim. After this, get returns null for the numbers that were dehydrated.
void ObjectCache::commit_written() {
  for (auto& [number, entry] : modified_) clean_[number] = std::move(entry);
  modified_.clear();
  dehydrated_.clear();
}

std::vector<std::pair<Id, Object>> ObjectCache::take_streams() {
  std::vector<std::pair<Id, Object>> out;
  for (auto it = modified_.begin(); it != modified_.end();) {
    if (it->second.object.as_stream() == nullptr) {
      ++it;
      continue;
    }
    out.emplace_back(Id{it->first, it->second.generation}, std::move(it->second.object));
    it = modified_.erase(it);
  }
  for (auto it = dehydrated_.begin(); it != dehydrated_.end();) {
    // Tested on the form, so that plain objects are not parsed just to be skipped.
    if (!std::holds_alternative<DehydratedStream>(it->second.form)) {
      ++it;
      continue;
    }
    out.emplace_back(Id{it->first, it->second.generation}, rehydrate(std::move(it->second.form)));
    it = dehydrated_.erase(it);
  }
  return out;
}

// Only clean_ is swept: changed streams stay whatever their source, as do clean ones whose data
// are in memory.
void ObjectCache::drop_file_streams() {
  std::erase_if(clean_, [](const auto& entry) {
    const Stream* stream = entry.second.object.as_stream();
    return stream != nullptr && stream->source.is_file();
  });
}

}  // namespace corvel::cos
