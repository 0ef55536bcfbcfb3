/*
 * Hands out the object numbers of a new page list, then nulls each old page whose number was not
 * handed out.
 */
#include "pdf/navigation/kept_page_objects.h"

namespace corvel::pdf {

cos::Id KeptPageObjects::place(cos::Document& doc, std::optional<std::uint64_t> source) {
  if (source && *source < old_pages_.size()) {
    const cos::Id own = old_pages_[*source];
    // A repeated page fails this insert and falls through to a fresh number.
    if (placed_.insert(own).second) return own;
  }
  return doc.reserve_object_number();
}

void KeptPageObjects::drop_left_out(cos::Document& doc) const {
  std::set<cos::Id> dropped;
  for (const cos::Id id : old_pages_) {
    if (!placed_.contains(id) && dropped.insert(id).second) doc.set_object(id, cos::Object());
  }
}

}  // namespace corvel::pdf
