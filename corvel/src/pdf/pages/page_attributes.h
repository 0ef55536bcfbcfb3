#pragma once
// Page attributes as a page sees them: /Rotate, /CropBox, /MediaBox and
// /Resources may sit on any /Pages node above the page and hold for every
// page below it; every other key belongs to the page alone. Reads look at
// the copies in an ancestor stack; a change is made to the page's own
// entry, an inherited value being copied down onto the page first.

#include <cstdint>
#include <string_view>
#include <utility>

#include "cos/objects/object.h"
#include "cos/mutation/mutate_options.h"
#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"
#include "cos/lookup/resolver.h"
#include "cos/document/document.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// Exactly "Rotate", "CropBox", "MediaBox" and "Resources" (letter case counts).
bool is_inheritable(std::string_view key);

// Exactly "CropBox", "TrimBox", "BleedBox" and "ArtBox": the boxes a page
// may do without. A /MediaBox it cannot.
bool is_optional_box(std::string_view key);

// Whether `stored`, the value of a key (null when there is none), is a
// value. A null, or a reference that leads to null (to object 0, or to an
// object the file lacks), is a key that is absent; a reference that cannot
// be read is a value, whose lookup then says why.
bool is_value(const cos::Resolver& resolver, const cos::Object* stored);

// The same for the value of `key`, where an optional box (is_optional_box)
// is a value only when it reads as a rectangle: an array of four numbers,
// references followed. Anything else is absent, as readers take it, and
// counts as a repair of the document (a WARN record that names the key and
// the value).
bool is_value(const cos::Resolver& resolver, std::string_view key, const cos::Object* stored);

// Whether `stored`, the value of `key` in stack entry `at`, gives way to
// the entries above it: it is no value (is_value with the key). A
// reference is followed for it only where an entry above stores an
// inheritable key too (elsewhere a reference to null and no key read the
// same), so that pages do not load what they refer to; an optional box is
// always read, as its readers read it anyway.
bool gives_way(const cos::Resolver& resolver, const AncestorStack& stack, std::size_t at,
               std::string_view key, const cos::Object* stored);

// The value at `path` from the nearest stack entry, page first, whose value
// of the path's first key does not give way (gives_way); that one entry
// answers the whole path; an optional box that is no rectangle is passed
// over like a null. Found nowhere: Null for the Object target, the type mismatch
// for "null" (without a warning) for the others. T is cos::Object,
// std::uint32_t or cos::Dictionary. /Rotate is read with page_rotation
// (page_boxes.h), which keeps negative quarter turns: as an unsigned
// number -90 would read as 0.
template <class T>
Result<cos::PathValue<T>> get_page_attribute(const cos::Resolver& resolver,
                                             const AncestorStack& stack, const cos::Path& path);
Result<cos::Object> get_page_attribute(const cos::Resolver& resolver, const AncestorStack& stack,
                                       std::string_view key);

// The stored value of one key as the page sees it, a reference unfollowed;
// a stored null passes on to the ancestors. Null when none holds it.
cos::Object get_raw_page_attribute(const AncestorStack& stack, std::string_view key);

namespace attribute_detail {
// Copies an inherited value of the path's first key onto the page entry
// (a reference as it is; anything else as a copy, which with `indirect`
// becomes a new object and switches `update` off). Returns the options for
// the change.
cos::MutateOptions copy_inherited_onto_page(cos::Document& doc, AncestorStack& stack,
                                            std::string_view key, cos::MutateOptions options);
}  // namespace attribute_detail

// Runs `edit` (as mutate_path runs it) on the value at `path` of the page's
// own entry, the last of the stack, after an inherited value has been
// copied onto it. Writing the page back is the caller's business.
template <class Edit>
auto mutate_page_attribute(cos::Document& doc, AncestorStack& stack, const cos::Path& path,
                           cos::MutateOptions options, Edit edit) {
  const cos::MutateOptions effective =
      attribute_detail::copy_inherited_onto_page(doc, stack, path.keys().front(), options);
  return cos::mutate_path(doc, stack.page_mut(), path, effective, std::move(edit));
}

}  // namespace corvel::pdf
