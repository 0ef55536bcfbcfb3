#pragma once
// Where in a document a fault of a page lies: the entry that could not be
// read ("/MediaBox") and the page it belongs to ("page 2: /MediaBox"), as
// context texts around the library's own text, which stays the innermost
// cause. The file is named by whoever opened it.

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace corvel::pdf {

// "page 3" for page index 2: how every message names a page, counted from 1.
std::string page_label(std::uint64_t index);

// A failed reading of the page entry `key`: "/" and the key as its context.
Error in_page_entry(Error error, std::string_view key);

// A failed reading of an entry of page `index` (counted from 0) gets the page
// number, counted from 1, in front of the entry, and is marked for the
// caller that reads the page, which puts its own name and the document's in
// front of that; any other error is returned as it is.
Error in_page(Error error, std::uint64_t index);

// Any fault met while page `index` (counted from 0) is read whole (its
// content decoded, its resources copied) gets the page number in front of
// its outermost text and is marked as in_page marks it; an error marked
// already (a page named, or a caller's own refusal) is returned as it is.
Error in_page_content(Error error, std::uint64_t index);

}  // namespace corvel::pdf
