#include "cos/store/object_stream_store.h"

namespace corvel::cos {

std::size_t ObjectStreamStore::cost(const HeldObjectStream& stream) {
  return stream.data.size() + stream.ids.size() * sizeof(Id) +
         stream.spans.size() * sizeof(ByteSpan);
}

const HeldObjectStream* ObjectStreamStore::find(std::uint32_t number, std::uint64_t offset) {
  auto found = by_number_.find(number);
  if (found == by_number_.end() || found->second->offset != offset) return nullptr;
  held_.splice(held_.begin(), held_, found->second);
  return &held_.front();
}

void ObjectStreamStore::hold(HeldObjectStream stream) {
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
