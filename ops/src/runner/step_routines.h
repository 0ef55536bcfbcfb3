#pragma once
// The routines the runner hands steps to, as the runner calls them. Each
// takes over what it is given and returns its result or the error that
// ends the step. A routine declared here and not yet defined has a row in
// the runner's kind table that ends its step with "The <Kind> step is not
// built yet"; whoever builds it defines it in its own module and points
// that row at it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"
#include "runner/input_doc.h"
#include "runner/step_progress.h"
#include "runner/sticker_shapes.h"
#include "steps/opvalues.h"

namespace ops {

// A random text of the given length over "abcdefghijklmnopqrstuvwxyz0123456789".
using RandomNameFn = std::function<std::string(std::size_t)>;

using DocResult = corvel::Result<InputDoc>;
using Doc = corvel::cos::Document;

// Geometry steps.
DocResult resize_pages(InputDoc input, const ResizeValues& values);
DocResult rotate_pages(InputDoc input, const RotateValues& values);
DocResult flip_pages(InputDoc input, const FlipValues& values);
DocResult crop_pages(InputDoc input, const CropValues& values);
DocResult nudge_pages(InputDoc input, const NudgeValues& values);

// The imposition engine: Grid, Cards, Monkey and Booklet with the values
// the runner derives, NupBook and Calendar.
DocResult impose(std::vector<InputDoc> inputs, const ImposeValues& values,
                 const ProgressFn& progress);
DocResult monkey(InputDoc input, const ImposeValues& values, const ProgressFn& progress);
DocResult nup_book(InputDoc input, const NupBookValues& values, const ProgressFn& progress);
DocResult make_calendar(InputDoc input, const CalendarValues& values, const ProgressFn& progress);

// Marks and page decorations.
DocResult to_numbered_pages(InputDoc input);
DocResult overlay_document(InputDoc input, const OverlayValues& values, InputDoc& extra,
                           const RandomNameFn& random_name, const ProgressFn& progress);
corvel::Result<Doc> apply_header_footer(Doc doc, const HeaderFooterValues& values,
                                        const RandomNameFn& random_name);
corvel::Result<Doc> add_color_bars(Doc doc, const ColorBarValues& values);
DocResult add_cutter_marks(InputDoc input, const CutterMarksValues& values);
corvel::Result<Doc> toggle_layers(Doc doc, const ToggleLayersValues& values);

// Sticker nesting: the nesting passes over the whole list, giving one
// document; the shapes are taken over.
DocResult nest_documents(std::vector<InputDoc> inputs, const NestValues& values,
                         StickerShapes shapes, const ProgressFn& progress);

}  // namespace ops
