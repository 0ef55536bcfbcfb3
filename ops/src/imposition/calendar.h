#pragma once
// The Calendar step: the pages of one document imposed two-up on a turned
// sheet as a calendar that hangs from its binding. Half-sheet pages are
// imposed whole; a full-sheet page (a month spread over both halves of the
// calendar) is repeated and each copy keeps one half.

#include "documents/input_doc.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "imposition/oversize_pages.h"
#include "steps/impose_values.h"

namespace ops {

// Full-sheet calendars name the cover and 13 months: pages 1 to 14.
inline constexpr std::uint64_t kMaxFullSheetPages = 14;

// Refuses a document without pages and a full-sheet calendar of more than
// kMaxFullSheetPages pages. With `oversize`, the pages (full-sheet: the
// halves) larger than their cell are counted into it, the first named by
// its page in `input`.
corvel::Result<InputDoc> make_calendar(InputDoc input, const CalendarValues& values,
                                       const ProgressFn& progress,
                                       OversizePages* oversize = nullptr);

}  // namespace ops
