#pragma once
// Cutter marks: filled dots or squares at the corners of the area to be
// cut, optionally repeated along its edges, and one key mark off the
// symmetry, by which a cutting machine finds the sheet and its
// orientation; with dielines, the outline of every cut block of the page.
// Marks and dielines go into their own optional-content layers, painted in
// spot colours of the layers' names. With removeArtwork the pages keep the
// marks alone and the document keeps only the marked pages.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "documents/input_doc.h"
#include "errors/result.h"
#include "marks/layers.h"
#include "pdf/geometry/rectangle.h"
#include "manifest/manifest.h"
#include "steps/mark_values.h"

namespace ops {

// Edge marks on one edge of one page. A mark every point along a 200-inch
// roll is 14,400; far more only comes from a spacing typed wrong, and each
// mark costs content on every page.
inline constexpr std::uint64_t kMaxEdgeMarks = 10'000;

struct MarkPoint {
  double x = 0;
  double y = 0;
  bool operator==(const MarkPoint&) const = default;
};

// Appends one filled mark around the centre, of half-size r.
corvel::Result<void> fill_circle_mark(std::string& out, MarkPoint centre, float r);
corvel::Result<void> fill_square_mark(std::string& out, MarkPoint centre, float r);
// Appends one mark around the centre: a square in place, or the circle's
// form (a circle of Bezier curves around the origin, written once per
// document) placed there.
using MarkFiller = std::function<corvel::Result<void>(std::string& out, MarkPoint centre)>;

// The mark centres on the mark box (the chosen box moved in by the offset,
// upright page frame): the four corners from top-left clockwise, the key
// mark, then with edge marks the top/bottom pairs and the right/left pairs.
// More than kMaxEdgeMarks on an edge is an error.
corvel::Result<std::vector<MarkPoint>> cutter_mark_points(const corvel::pdf::Rectangle& mark_box,
                                                          const CutterMarksValues& values);

// The CutterMarks step: add_cutter_marks_to on the input's document and
// manifest.
corvel::Result<InputDoc> add_cutter_marks(InputDoc input, const CutterMarksValues& values);

// One page's marks (in the marks layer, or black without one) and
// dielines (the cut blocks' outlines in the dielines layer).
corvel::Result<void> write_cutter_marks_content(std::string& out,
                                                const std::optional<MarkLayerNames>& marks,
                                                std::span<const MarkPoint> points,
                                                const MarkFiller& filler,
                                                const std::optional<MarkLayerNames>& dielines,
                                                std::span<const CutBlock> blocks);

// Marks the pages that "pageRange" selects, reading each page's cut blocks
// from `manifest` (one entry per page). Refuses an encrypted document, a
// spacing of 0 with edge marks and a marks layer named as the dielines
// layer. With removeArtwork the manifest keeps the entries of the kept
// pages, in order.
corvel::Result<void> add_cutter_marks_to(corvel::cos::Document& doc,
                                         std::vector<ManifestPage>& manifest,
                                         const CutterMarksValues& values);

}  // namespace ops
