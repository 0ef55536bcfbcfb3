/*
 * Keeps decoded object streams in a list ordered by last use, with a map from stream number to
 * list node and a running total of their cost in bytes. A find moves its stream to the front, and
 * a hold evicts from the back until the newcomer fits. Each stream carries a sorted table of
 * member numbers, which must be built from its ids before a lookup can fall back on it.
 */
#include "cos/store/object_stream_store.h"

#include <algorithm>

namespace corvel::cos {

void HeldObjectStream::index_numbers() {
  by_number.clear();
  by_number.reserve(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    by_number.emplace_back(ids[k].index, static_cast<std::uint32_t>(k));
  }
  // Stable, so that of equal numbers the last position ends up last.
  std::stable_sort(by_number.begin(), by_number.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Walking backwards keeps the last position of each number and gathers the survivors at the end:
  // ids 7, 9, 7 sort to (7,0), (7,2), (9,1), and (7,0) is dropped.
  auto last = std::unique(by_number.rbegin(), by_number.rend(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
  by_number.erase(by_number.begin(), last.base());
}

std::optional<std::uint32_t> HeldObjectStream::position_of(std::uint32_t member,
                                                           std::uint32_t index) const {
  if (index < ids.size() && ids[index].index == member) return index;
  auto found = std::lower_bound(by_number.begin(), by_number.end(), member,
                                [](const auto& entry, std::uint32_t n) { return entry.first < n; });
  if (found == by_number.end() || found->first != member) return std::nullopt;
  return found->second;
}

std::size_t ObjectStreamStore::cost(const HeldObjectStream& stream) {
  return stream.data.size() + stream.ids.size() * sizeof(Id) +
         stream.spans.size() * sizeof(ByteSpan) +
         stream.by_number.size() * sizeof(stream.by_number[0]);
}

const HeldObjectStream* ObjectStreamStore::find(std::uint32_t number, std::uint64_t offset) {
  auto found = by_number_.find(number);
  if (found == by_number_.end() || found->second->offset != offset) return nullptr;
  // Splicing relinks the node without copying, so the iterator in the map stays valid.
  held_.splice(held_.begin(), held_, found->second);
  return &held_.front();
}

void ObjectStreamStore::hold(HeldObjectStream stream) {
  // The old entry goes before the size test, so a stream too large to keep still displaces it.
  if (auto found = by_number_.find(stream.number); found != by_number_.end()) {
    bytes_ -= cost(*found->second);
    held_.erase(found->second);
    by_number_.erase(found);
  }
  const std::size_t size = cost(stream);
  if (size > kMaxHeldBytes) return;
  while (!held_.empty() && bytes_ + size > kMaxHeldBytes) {
    bytes_ -= cost(held_.back());
    by_number_.erase(held_.back().number);
    held_.pop_back();
  }
  bytes_ += size;
  held_.push_front(std::move(stream));
  by_number_[held_.front().number] = held_.begin();
}

void ObjectStreamStore::clear() {
  held_.clear();
  by_number_.clear();
  bytes_ = 0;
}

}  // namespace corvel::cos
