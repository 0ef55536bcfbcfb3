#pragma once
// Content around a page's own content: new streams before and after it,
// joined into the page's /Contents array, the page's content itself left
// untouched; and the reverse for pages that become Form XObjects: all
// content streams of a page decoded and joined into one compressed stream.

#include <optional>
#include <string>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// Content of 20 bytes or fewer is stored as it is; longer content is
// compressed (/Filter /FlateDecode). /Length is the stored length.
Result<cos::Stream> new_content_stream(std::string bytes);

// A non-empty prefix becomes a new stream object whose reference goes to
// the front of `list`; a non-empty suffix one whose reference goes to the
// end (the prefix's number is the lower). On failure the list is as it was.
Result<void> insert_content_refs(cos::Document& doc, std::string prefix, cos::Array& list,
                                 std::string suffix);

// Puts the prefix and suffix streams around the content of the page (the
// last stack entry, changed in place; writing it back is the caller's).
// /Contents becomes a direct array in the page: [prefix, old content...,
// suffix]. A /Contents array held by reference is copied into the page,
// never changed, since other pages may share it; a stream held directly in
// the page is stored as an object of its own first. A page without usable
// content gets just the new streams (the empty array for none).
Result<void> add_content_streams(cos::Document& doc, std::string prefix, AncestorStack& stack,
                                 std::string suffix);

// As add_content_streams, with streams that exist already (and that other
// pages may draw as well): `before` goes to the front of the list, `after`
// to the end.
Result<void> add_content_refs(cos::Document& doc, std::optional<cos::Id> before,
                              AncestorStack& stack, std::optional<cos::Id> after);

// The page's content streams decoded, joined by a line feed and
// compressed; no bytes at all for a page without /Contents. A /Contents
// that is neither a stream nor an array is an invalid-data error; elements
// of the array that name no object are passed over with a warning.
Result<std::string> merge_contents(const cos::Document& doc, const AncestorStack& stack);

}  // namespace corvel::pdf
