/*
 * Keeps dictionary entries in one list sorted by the name order, with each key present once.
 * Lookups, inserts and removals all find their place through lower_bound, so entries must never be
 * added out of order. Bulk construction sorts and removes duplicates first to establish the same
 * state.
 */
#include <algorithm>

#include "cos/objects/object.h"

namespace corvel::cos {

Dictionary::Dictionary(std::initializer_list<Entry> entries)
    : Dictionary(from_entries(std::vector<Entry>(entries))) {}

Dictionary Dictionary::from_entries(std::vector<Entry> entries) {
  // The sort must be stable: equal keys stay in the order given, which lets the loop below treat
  // the last of a run as the newest.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return Name::cmp_ref(a.first, b.first); });
  // Of a run of equal keys keep the last: later entries replace earlier ones.
  std::size_t out = 0;
  // With keys A, A, B the first A is skipped, the second moves to slot 0 and B to slot 1; out ends
  // at 2 and the leftover tail is erased.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i].first == entries[i + 1].first) continue;
    if (out != i) entries[out] = std::move(entries[i]);
    ++out;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
  Dictionary d;
  d.entries_ = std::move(entries);
  return d;
}

// Gives the index of the first entry whose key is not less than `key`, or the entry count when
// there is none, so callers check the bound and then the key itself.
std::size_t Dictionary::lower_bound(std::string_view key) const {
  std::size_t lo = 0;
  std::size_t hi = entries_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (Name::compare(entries_[mid].first.as_bytes(), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const Object* Dictionary::get(std::string_view key) const {
  const std::size_t i = lower_bound(key);
  if (i < entries_.size() && entries_[i].first == key) return &entries_[i].second;
  return nullptr;
}

Object* Dictionary::get_mut(std::string_view key) {
  return const_cast<Object*>(static_cast<const Dictionary*>(this)->get(key));
}

std::optional<Object> Dictionary::set(std::string_view key, Object value) {
  // Setting Null deletes the key and returns the old value; storing an actual Null takes insert.
  if (value.is_null()) return remove(key);
  return insert(Name::from_bytes(key), std::move(value));
}

std::optional<Object> Dictionary::insert(Name key, Object value) {
  const std::size_t i = lower_bound(key.as_bytes());
  if (i < entries_.size() && entries_[i].first == key) {
    Object old = std::move(entries_[i].second);
    entries_[i].second = std::move(value);
    return old;
  }
  // Shifts later entries and may reallocate, so pointers obtained earlier from get or get_mut must
  // be fetched again.
  entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(i), std::move(key),
                   std::move(value));
  return std::nullopt;
}

std::optional<Object> Dictionary::remove(std::string_view key) {
  const std::size_t i = lower_bound(key);
  if (i >= entries_.size() || entries_[i].first != key) return std::nullopt;
  Object old = std::move(entries_[i].second);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  return old;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  if (a.size() != b.size()) return false;
  // Both sides are sorted without duplicates, so comparing by position is enough and the order of
  // insertion has no effect.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& ea = a.entries_[i];
    const auto& eb = b.entries_[i];
    if (ea.first != eb.first || !ea.second.eq(eb.second)) return false;
  }
  return true;
}

}  // namespace corvel::cos
