#pragma once
// A field and its kids are tied by two links: the field names each kid in
// /Kids, and each kid names its field in /Parent. Some form writers set
// only the first, so a widget hangs below its field without a /Parent.
// Readers find a form from /AcroForm /Fields down and still show such a
// widget with its field's name and value; a copy that starts at the widget
// (a page and its /Annots) follows /Parent and would leave the field
// behind. FieldTies finds the missing links the way readers do, so that a
// copy of the widget can carry its field along.

#include <cstddef>
#include <map>
#include <optional>

#include "cos/document/document.h"
#include "cos/objects/object.h"

namespace corvel::pdf {

// References met while walking a form. Real forms hold a few thousand
// nodes; a hostile tree (a /Kids array shared by many fields) could name
// far more, so the walk stops here and stays within a few tens of MB.
inline constexpr std::size_t kMaxFormReferences = std::size_t{1} << 20;

class FieldTies {
 public:
  // Walks /Root/AcroForm/Fields of `doc` depth first, kids in /Kids order,
  // each node once (a /Kids cycle ends), to kMaxFieldDepth levels: a node
  // first met as a kid of a field and lacking /Parent (absent, null, or a
  // reference to no object) is tied to that field. A node named by two
  // fields is tied to the first met. Nodes that cannot be fetched are
  // passed over; a walk that reaches kMaxFormReferences stops with a
  // warning, keeping the ties found.
  static FieldTies read(const cos::Document& doc);

  bool empty() const { return parents_.empty(); }
  // The field that `node` hangs below but does not name.
  std::optional<cos::Id> find_parent(cos::Id node) const;
  // Sets /Parent of `node` (the dictionary of object `id`) to its field
  // when it is tied to one; whether it changed.
  bool tie(cos::Id id, cos::Dictionary& node) const;

 private:
  std::map<cos::Id, cos::Id> parents_;
};

}  // namespace corvel::pdf
