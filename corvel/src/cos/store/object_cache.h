#pragma once
// The objects of one document by object number: as loaded (clean), as
// changed since the last write (modified), and changed objects that a trim
// turned into PDF syntax bytes to save memory (dehydrated). Page loops bound
// memory with a two-phase sweep: mark_untouched, then later trim drops or
// dehydrates whatever nobody read in between.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/objects/object.h"
#include "errors/result.h"

namespace corvel::cos {

// A changed object kept as bytes. A stream keeps only its dictionary as
// bytes; its data stay where they were (in memory or in the file).
struct DehydratedPlain {
  std::string bytes;
};
struct DehydratedStream {
  std::string dictionary_bytes;
  StreamSource source;
};
using DehydratedObject = std::variant<DehydratedPlain, DehydratedStream>;

// What the writers see of one entry, borrowed for one call.
using CacheEntry = std::variant<const Object*, const DehydratedObject*>;

// Writes an entry in PDF syntax; a dehydrated entry gives the same bytes as
// the live object it was made from.
Result<void> render_cache_entry(const CacheEntry& entry, ByteSink& sink);

class ObjectCache {
 public:
  struct LiveEntry {
    Object object;
    std::uint16_t generation = 0;
    bool untouched = false;
  };
  struct DehydratedEntry {
    DehydratedObject form;
    std::uint16_t generation = 0;
    bool untouched = false;
    bool mergeable = false;
  };

  // The live object with that Id (rehydrating a dehydrated one into
  // `modified`), or null. Clears the entry's untouched mark.
  Object* get(Id id);
  // Stores the object as clean (loaded) or modified, dropping whatever the
  // number held in any map.
  void insert(std::uint32_t number, std::uint16_t generation, Object object, bool clean);
  // The entry as the writers see it, and whether it may go into an object
  // stream; never rehydrates.
  std::optional<std::pair<CacheEntry, bool>> get_for_writing(Id id) const;
  std::vector<Id> changed_ids() const;
  std::size_t change_count() const { return modified_.size() + dehydrated_.size(); }
  // Whether any map holds the number, whatever the generation.
  bool contains(std::uint32_t number) const {
    return clean_.contains(number) || is_changed(number);
  }
  bool is_changed(std::uint32_t number) const {
    return modified_.contains(number) || dehydrated_.contains(number);
  }
  void mark_untouched();
  void trim();
  // After a successful write: modified entries become clean; dehydrated
  // ones are dropped.
  void commit_written();
  // Forgets every object loaded and not changed (the places they were
  // loaded from turned out wrong).
  void drop_clean() { clean_.clear(); }
  // Removes every changed stream and hands it out (dehydrated ones
  // rehydrated): live ones first, each group in ascending number order.
  std::vector<std::pair<Id, Object>> take_streams();
  // Drops the clean streams whose data lie in the file (once the document
  // has moved to a file where they do not lie at those offsets).
  void drop_file_streams();

  // Sizes of the three maps, for tests and memory checks.
  std::size_t clean_count() const { return clean_.size(); }
  std::size_t modified_count() const { return modified_.size(); }
  std::size_t dehydrated_count() const { return dehydrated_.size(); }

 private:
  std::map<std::uint32_t, LiveEntry> clean_;
  std::map<std::uint32_t, LiveEntry> modified_;
  std::map<std::uint32_t, DehydratedEntry> dehydrated_;
};

}  // namespace corvel::cos
