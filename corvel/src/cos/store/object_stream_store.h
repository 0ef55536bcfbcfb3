#pragma once
// The decoded data of recently read object streams, with the place of each
// member in them, so that a member dropped from the object cache by a sweep
// is parsed again on its own instead of decoding and parsing its whole
// stream again: each object stream is decoded once per pass over a file.

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cos/objects/object.h"
#include "cos/syntax/byte_span.h"

namespace corvel::cos {

struct HeldObjectStream {
  std::uint32_t number = 0;
  // Where the cross-reference data placed the stream object when it was
  // decoded: data held for another placement are stale.
  std::uint64_t offset = 0;
  std::string data;
  // Member k: its Id and the span of its object in `data`.
  std::vector<Id> ids;
  std::vector<ByteSpan> spans;
  // (number, position) of every member, sorted by number; of a number
  // listed more than once, only the last position.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_number;

  // Fills `by_number` from `ids`.
  void index_numbers();
  // Where the object `member` is, for cross-reference data that place it at
  // position `index`: there when the header lists that number there, else
  // where the header lists it (last), else nowhere.
  std::optional<std::uint32_t> position_of(std::uint32_t member, std::uint32_t index) const;
};

class ObjectStreamStore {
 public:
  // Object streams decoded to more than this in total are not all kept: the
  // least recently used go first. Real object streams hold a few MiB at
  // most; the bound keeps a hostile one from pinning memory.
  static constexpr std::size_t kMaxHeldBytes = std::size_t{256} << 20;

  // The held stream decoded from that placement, or null.
  const HeldObjectStream* find(std::uint32_t number, std::uint64_t offset);
  // Keeps `stream` (replacing what the number held), unless its data alone
  // exceed the bound.
  void hold(HeldObjectStream stream);
  // Forgets everything (the document's bytes changed).
  void clear();
  std::size_t held_count() const { return held_.size(); }

 private:
  static std::size_t cost(const HeldObjectStream& stream);

  std::list<HeldObjectStream> held_;  // most recently used first
  std::unordered_map<std::uint32_t, std::list<HeldObjectStream>::iterator> by_number_;
  std::size_t bytes_ = 0;
};

}  // namespace corvel::cos
