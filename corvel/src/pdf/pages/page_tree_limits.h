#pragma once
// Bounds on page trees read from files and on trees this library builds.

#include <cstddef>
#include <cstdint>

namespace corvel::pdf {

// Levels of page-tree nodes on one path from the root to a page, the page
// included. Writers build balanced trees (about 20 levels for a million
// pages even at two kids per node), but a tool that hangs each file it
// appends below the last one makes a level per file, and readers take such
// files: qpdf, poppler and MuPDF read 600 levels, pdfium 1,024. The walkers
// keep explicit stacks, so the bound only keeps those stacks small.
inline constexpr std::size_t kMaxPageTreeDepth = 1024;

// Page-tree nodes one walk may fetch. Ample for any real document (a node
// per page and then some), it bounds a walk over a tree that shares one
// subtree many times over and so would list more pages than any file holds.
inline constexpr std::uint64_t kMaxPageTreeNodes = std::uint64_t{1} << 25;

// Ancestor entries that the pages listed at once may hold in all (each a
// pointer, 16 bytes): a million pages ten levels deep hold a third of it,
// and a hostile chain of a thousand levels above a million pages, which
// would ask for 16 GB, is refused.
inline constexpr std::uint64_t kMaxHeldAncestors = std::uint64_t{1} << 25;

// Pages of a new document: far beyond any print job, and that many blank
// slot pages (each a page object of its own) still fit in about 150 MB.
inline constexpr std::uint64_t kMaxNewDocumentPages = 200'000;

// Room reserved ahead from a declared page count, which may lie.
inline constexpr std::size_t kMaxReservedPages = 4096;

}  // namespace corvel::pdf
