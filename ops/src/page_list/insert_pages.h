#pragma once
// The InsertPages and Merge steps: all pages of a second document go into
// a document before a given page (optionally again every so many pages),
// and Merge appends every later document of the list to the first. The
// manifests follow the pages: inserted pages bring the entries of the
// document they come from.

#include <cstdint>
#include <string>
#include <vector>

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "steps/page_list_values.h"

namespace ops {

// Copies every page of `source` (read, never changed) into `target` before
// its page "insertBeforePage" (1: before the first; 0 or past the end:
// after the last). The target gets a new tree over all its pages, ten kids
// a node, its own pages keeping their numbers and taking what they
// inherited; the old tree's nodes give their numbers to the new one. Only widget annotations join
// the target's form, each through its topmost field, once. Every page
// keeps the label it showed in its own file (empty where that file has
// none), and every link and GoTo action of an inserted page leads where it
// led in its own file (copy_pages_as_list). With "repeat" the
// inserted pages are repeated every "repeatPageNum" pages from the place
// actually used, through shuffle_pages.
// Errors: "encrypted" (target or source), a source without pages, a repeat
// step of 0, a page without a manifest entry; each before the target
// changes.
corvel::Result<InputDoc> insert_pages(InputDoc target, const InsertPagesValues& values,
                                      InputDoc& source, const ProgressFn& progress);

// The first document with the pages of every later one appended, in list
// order (A1 A2 A3 B1 B2); it keeps the first's name. The later documents'
// pages are copied and one tree, ten kids a node, is grown over them at the
// end, with the first document's tree whole in front at its own height (or,
// when deeper than that tree, its pages laid out with the rest): each file
// costs what its own pages cost. Labels and links stay with each file's
// pages, as InsertPages keeps them; the first document's names, bookmarks
// and /OpenAction stay as they are. One document comes
// back as it is; an empty list is "Empty doc list passed to merge().".
corvel::Result<InputDoc> merge(std::vector<InputDoc> docs, const ProgressFn& progress);

// The page-range text that repeats an insertion of `inserted` pages into a
// target of `target_pages` pages; `insert_before` is the 1-based place the
// pages were put at.
std::string insert_positions(std::uint64_t insert_before, std::uint64_t repeat_every,
                             std::uint64_t inserted, std::uint64_t target_pages);

}  // namespace ops
