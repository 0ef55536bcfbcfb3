#include "pdf/transform/scoped_mapping.h"

#include <memory>

#include "pdf/copy/object_copier.h"

namespace corvel::pdf {

TransformMemo& TransformMemo::of(cos::Document& doc) {
  if (auto* memo = dynamic_cast<TransformMemo*>(doc.scope_data())) return *memo;
  auto made = std::make_unique<TransformMemo>();
  TransformMemo& memo = *made;
  doc.set_scope_data(std::move(made));
  return memo;
}

TransformMemo::Entry* TransformMemo::find(std::uint32_t number) {
  const auto it = entries_.find(number);
  return it == entries_.end() ? nullptr : &it->second;
}

void TransformMemo::add(std::uint32_t number, Matrix matrix, std::optional<cos::Object> original) {
  entries_.insert_or_assign(number, Entry{matrix, std::move(original), {}});
}

Result<std::optional<ScopedMapping::Claim>> ScopedMapping::claim(cos::Id id) {
  if (TransformMemo::Entry* entry = memo_.find(id.index)) {
    if (holding_ || entry->matrix == matrix_) return std::optional<Claim>();
    for (const auto& [matrix, copy] : entry->copies) {
      if (matrix == matrix_) return std::optional<Claim>(Claim{copy, std::nullopt});
    }
    std::optional<cos::Object> original = entry->original;
    if (!original) {
      Result<cos::Object> held = doc_.get_object(id);
      if (!held) return std::move(held).error();
      original = std::move(*held);
    }
    const cos::Id copy = doc_.reserve_object_number();
    entry->copies.emplace_back(matrix_, copy);
    memo_.add(copy.index, matrix_, original);
    return std::optional<Claim>(Claim{copy, std::move(*original)});
  }
  Result<cos::Object> fetched = doc_.get_object(id);
  if (!fetched) return std::move(fetched).error();
  // A missing object is not remembered: its number may yet be given to a
  // new object, which must not count as mapped already.
  if (fetched->is_null()) return std::optional<Claim>(Claim{id, std::move(*fetched)});
  // A held object keeps no copy of its value: the document keeps it.
  memo_.add(id.index, matrix_, holding_ ? std::nullopt : std::optional<cos::Object>(*fetched));
  return std::optional<Claim>(Claim{id, std::move(*fetched)});
}

}  // namespace corvel::pdf
