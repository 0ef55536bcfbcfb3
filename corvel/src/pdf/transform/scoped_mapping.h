#pragma once
// Mapping the objects of a page by a matrix when other pages may share
// them. Within one update scope of the document (one step), an object
// reached through a reference is mapped once for each matrix: the first
// page to reach it maps it in place; a page with the same matrix finds it
// done; a page with another matrix gets a copy of the object as it was
// before the scope, mapped by its own matrix, and a later page with that
// matrix shares that copy. Every referrer on the way is repointed, so each
// page's boxes, patterns and annotations follow its own matrix.
//
// A page the step leaves alone counts as a page with the identity matrix
// that came first: a holding mapping walks its objects, changes nothing and
// marks each as held, so every page with another matrix maps a copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/geometry/matrix.h"
#include "cos/lookup/reference_hops.h"
#include "errors/result.h"

namespace corvel::pdf {

// What the scope remembers of every object a transform reached.
class TransformMemo final : public cos::Document::ScopeData {
 public:
  struct Entry {
    Matrix matrix;
    // The value when the scope first reached it; absent for a held object,
    // which nobody changes in place, so the document still has it.
    std::optional<cos::Object> original;
    std::vector<std::pair<Matrix, cos::Id>> copies;
  };
  // The document's memo for its current scope, made on first use.
  static TransformMemo& of(cos::Document& doc);

  Entry* find(std::uint32_t number);
  void add(std::uint32_t number, Matrix matrix, std::optional<cos::Object> original);

 private:
  std::unordered_map<std::uint32_t, Entry> entries_;
};

class ScopedMapping {
 public:
  ScopedMapping(cos::Document& doc, const Matrix& matrix)
      : doc_(doc), matrix_(matrix), memo_(TransformMemo::of(doc)) {}

  // The mapping of a page the step leaves alone: the identity matrix, and
  // nothing in the document or the page changes. Edits still run, on copies
  // that are dropped; their failures are passed over, since the page they
  // come from is not the step's to change.
  static ScopedMapping holding(cos::Document& doc) {
    ScopedMapping mapping(doc, Matrix::identity());
    mapping.holding_ = true;
    return mapping;
  }

  cos::Document& doc() { return doc_; }
  const Matrix& matrix() const { return matrix_; }
  // Whether this is the mapping of a page the step leaves alone.
  bool holding() const { return holding_; }

  // Runs `edit(cos::Object&) -> Result<void>` on the value behind `slot`:
  // in place when the slot holds it directly; behind a reference as
  // described above, the slot repointed when a copy answers for it. On
  // failure the slot is unchanged.
  template <class Edit>
  Result<void> map(cos::Object& slot, Edit&& edit) {
    return map_hops(slot, edit, 0);
  }

 private:
  // The number the slot is to name, with the value to map there; no value
  // when that object is already mapped by this matrix.
  struct Claim {
    cos::Id id;
    std::optional<cos::Object> value;
  };
  // Nothing: the reference stays as it is, its object already mapped.
  Result<std::optional<Claim>> claim(cos::Id id);

  template <class Edit>
  Result<void> map_hops(cos::Object& slot, Edit& edit, std::size_t hops) {
    const std::optional<cos::Id> id = slot.as_ref();
    if (!id) return passed_over(edit(slot));
    if (hops == kMaxReferenceHops) {
      return Error::io(ErrorKind::InvalidData, "reference chain longer than " +
                                                   std::to_string(kMaxReferenceHops) + " at " +
                                                   id->to_string());
    }
    Result<std::optional<Claim>> claimed = claim(*id);
    if (!claimed) return passed_over(std::move(claimed).error());
    if (!*claimed) return ok();
    Claim& c = **claimed;
    if (holding_) {
      cos::Object copy = std::move(*c.value);
      return passed_over(map_hops(copy, edit, hops + 1));
    }
    if (!c.value) {
      slot = cos::Object(c.id);
      return ok();
    }
    cos::Object value = std::move(*c.value);
    // A reference to a missing object reads as null: there was nothing to
    // map, and nothing is stored under a number a new object may take.
    const bool missing = value.is_null();
    Result<void> mapped = map_hops(value, edit, hops + 1);
    if (!mapped || missing) return mapped;
    doc_.set_object(c.id, std::move(value));
    slot = cos::Object(c.id);
    return ok();
  }

  Result<void> passed_over(Result<void> result) const { return holding_ ? ok() : result; }

  cos::Document& doc_;
  Matrix matrix_;
  TransformMemo& memo_;
  bool holding_ = false;
};

}  // namespace corvel::pdf
