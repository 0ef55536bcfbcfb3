#pragma once
// How many indirect references in a row the page model follows before it
// calls the chain a cycle. Real files put at most one or two references
// between a key and its value; "5 0 obj 5 0 R endobj" would otherwise loop
// forever. Every reader in this folder uses this one limit.

#include <cstddef>

namespace corvel::pdf {

inline constexpr std::size_t kMaxReferenceHops = 64;

}  // namespace corvel::pdf
