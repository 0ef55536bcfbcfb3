#pragma once
// The library's one limit on references in a row: how many are followed to
// reach one value (a reference to a reference to ...) before the chain is
// called a cycle. Real files put at most one or two between a key and its
// value; a longer chain only comes from objects that refer to each other in
// a circle ("5 0 obj 5 0 R endobj") or from a hostile file, and following it
// ends in an error instead of a loop. Every reader of reference chains, in
// the object layer and the page model alike, uses this one limit.

#include <cstddef>

namespace corvel {

inline constexpr std::size_t kMaxReferenceHops = 64;

}  // namespace corvel
