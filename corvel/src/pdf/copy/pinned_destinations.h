#pragma once
// The destinations of copied pages made to hold in the document they are
// copied into. A link, a bookmark's or a widget's GoTo action may name its
// page in two ways that only the source understands: by a named
// destination (the destination document has names of its own, often the
// very same ones) and by page number (another document's page at that
// number). Both are pinned to the source page's object, which the copier
// then maps to that page's copy, or to null where the page is not copied:
// every destination leads where it led in its own file, or nowhere.

#include <optional>
#include <vector>

#include "cos/document/document.h"
#include "cos/lookup/resolver.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "pdf/navigation/named_destinations.h"

namespace corvel::pdf {

// Pins the destinations of every object fetched through it (and of what the
// caller hands to pin()): in each dictionary, directly or nested, a /Dest
// and the /D of a GoTo action. A name or string becomes the explicit
// destination it stands for in `source` ([null /Fit], leading nowhere,
// where the source lacks it); a page number k becomes page k's object of
// `page_ids` (null past the last). Explicit destinations naming a page
// object are left to the copier.
class PinnedDestinationResolver final : public cos::Resolver {
 public:
  PinnedDestinationResolver(const cos::Resolver& inner, const cos::Document& source,
                            const std::vector<cos::Id>& page_ids)
      : inner_(inner), source_(source), page_ids_(page_ids), names_(source) {}

  Result<cos::Object> get_object(cos::Id id) const override;
  void pin(cos::Object& object) const;

 private:
  // The pinned form of a destination value, or none to keep it as it is.
  std::optional<cos::Object> pinned(const cos::Object& destination) const;
  cos::Object pinned_array(cos::Array destination) const;

  const cos::Resolver& inner_;
  const cos::Document& source_;
  const std::vector<cos::Id>& page_ids_;
  NamedDestinations names_;
};

}  // namespace corvel::pdf
