#pragma once
// Running a change on every element of an array, writing each referenced
// element back to the document at once.

#include <utility>

#include "cos/document/document.h"
#include "logging/log.h"
#include "errors/result.h"

namespace corvel::cos {

// For each element in order: a reference is fetched, changed and written
// back under its Id (update_object_once when `options.update` is set, else
// set_object), the reference itself staying in the array; any other element
// is changed in place. The first error ends the walk; earlier elements stay
// changed. `Options` is the mutation's options record (only `update` is
// read); `change` is called as change(Document&, Object&) -> Result<void>.
template <class Options, class Change>
Result<void> mutate_each(Document& doc, Array& array, const Options& options, Change&& change) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace("corvel::cos::path", "mutating " + Object(array).fmt_display());
  }
  for (Object& element : array) {
    const auto id = element.as_ref();
    if (!id) {
      auto changed = change(doc, element);
      if (!changed) return changed;
      continue;
    }
    auto fetched = doc.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    auto changed = change(doc, *fetched);
    if (!changed) return changed;
    if (options.update) {
      doc.update_object_once(*id, std::move(*fetched));
    } else {
      doc.set_object(*id, std::move(*fetched));
    }
  }
  return ok();
}

}  // namespace corvel::cos
