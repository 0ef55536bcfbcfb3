#pragma once
// Bounds on page trees read from files and on trees this library builds.

#include <cstddef>
#include <cstdint>

namespace corvel::pdf {

// Levels of page-tree nodes on one path from the root to a page. Writers
// build balanced trees (about 20 levels for a million pages even at two
// kids per node); deeper trees only come from broken or hostile files, and
// the bound keeps the walkers' explicit stacks small.
inline constexpr std::size_t kMaxPageTreeDepth = 256;

// Page-tree nodes one walk may fetch. Ample for any real document (a node
// per page and then some), it bounds a walk over a tree that shares one
// subtree many times over and so would list more pages than any file holds.
inline constexpr std::uint64_t kMaxPageTreeNodes = std::uint64_t{1} << 25;

// Pages of a new document: far beyond any print job, and that many blank
// slot pages (each a page object of its own) still fit in about 150 MB.
inline constexpr std::uint64_t kMaxNewDocumentPages = 200'000;

// Room reserved ahead from a declared page count, which may lie.
inline constexpr std::size_t kMaxReservedPages = 4096;

}  // namespace corvel::pdf
