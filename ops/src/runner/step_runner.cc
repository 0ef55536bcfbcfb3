#include "runner/step_runner.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/crop.h"
#include "geometry/flip.h"
#include "geometry/nudge.h"
#include "geometry/resize.h"
#include "geometry/rotate.h"
#include "imposition/calendar.h"
#include "imposition/impose.h"
#include "imposition/monkey.h"
#include "imposition/nup_book.h"
#include "marks/add_header_or_footer.h"
#include "marks/color_bar.h"
#include "marks/cutter_marks.h"
#include "marks/numbered_pages.h"
#include "marks/overlay.h"
#include "marks/toggle_layers.h"
#include "nesting/nest_documents.h"
#include "page_list/insert_pages.h"
#include "page_list/shuffle.h"
#include "page_list/split.h"
#include "documents/page_origins.h"
#include "files/save_files.h"
#include "logging/log.h"
#include "pdf/pages/page_walk.h"
#include "steps/step_error.h"
#include "text/path_display.h"

namespace ops {
namespace {

constexpr std::string_view kLog = "ops::runner";

// A step over many documents (the parts of a Split) may warn of each; past
// this many lines the rest are counted, as the unknown keys of a steps file
// are.
constexpr std::size_t kDocumentWarningsShown = 20;

using Docs = std::vector<InputDoc>;
using DocsResult = corvel::Result<Docs>;
using DocResult = corvel::Result<InputDoc>;
using Doc = corvel::cos::Document;

// A warning about one document of the step: its file, the page where
// there is one (counted from 0) and the text.
struct DocumentWarning {
  std::filesystem::path file;
  std::optional<std::uint64_t> page;
  std::string text;
};

// What a step may need besides its documents.
struct StepContext {
  InputDoc* extra;
  StickerShapes& shapes;
  const corvel::RandomName& random_name;
  const ProgressFn& progress;
  // Shown once the step succeeds, in document order.
  std::vector<DocumentWarning> warnings;
};

using StepHandler = DocsResult (*)(const OpValues&, Docs, StepContext&);

// Hands each document to `routine` in list order and gives each output its
// input's name; the first error ends the step, names the input and drops
// everything.
template <class Routine>
DocsResult per_document(Docs docs, Routine routine) {
  Docs out;
  out.reserve(docs.size());
  for (InputDoc& input : docs) {
    std::filesystem::path name = input.doc.path();
    const PageOrigins origins(input);
    corvel::Result<InputDoc> done = routine(std::move(input));
    if (!done) return origins.name(std::move(done).error());
    done->doc.set_path(std::move(name));
    out.push_back(std::move(*done));
  }
  return out;
}

template <StepKind K>
const StepRecord<K>& values_of(const OpValues& step) {
  return *step.get_if<K>();
}

// Where a document's pages came from, and its page count, as its page tree
// gives it.
struct DocumentPages {
  PageOrigins origins;
  std::optional<std::uint64_t> count;  // none: the count does not read
};

// The warning of stickers larger than the printable area, at the file and
// page of the first: the stickers' pages are counted over all the
// documents, in order. Past a document whose count does not read, no file
// is named.
DocumentWarning sticker_warning(const std::vector<DocumentPages>& documents,
                                const OversizeStickers& oversize) {
  std::optional<std::uint64_t> page = oversize.first_page();
  for (const DocumentPages& document : documents) {
    if (!page || !document.count) break;
    if (*page < *document.count) {
      PageOrigins::Place origin = document.origins.place(page);
      return {std::move(origin.file), origin.page, oversize.describe()};
    }
    *page -= *document.count;
  }
  return {{}, std::nullopt, oversize.describe()};
}

// The whole list becomes one document of nested sheets; the shapes are
// taken over and the caller keeps an empty set.
DocsResult run_nest(const OpValues& step, Docs docs, StepContext& context) {
  std::vector<DocumentPages> documents;
  documents.reserve(docs.size());
  for (const InputDoc& input : docs) {
    auto count = corvel::pdf::page_count(input.doc);
    documents.push_back({PageOrigins(input), count ? std::optional(*count) : std::nullopt});
  }
  StickerShapes shapes = std::exchange(context.shapes, StickerShapes{});
  OversizeStickers oversize;
  auto nested = nest_documents(std::move(docs), values_of<StepKind::Nest>(step), std::move(shapes),
                               context.progress, &oversize);
  if (!nested) return std::move(nested).error();
  if (oversize.count() > 0) context.warnings.push_back(sticker_warning(documents, oversize));
  Docs out;
  out.push_back(std::move(*nested));
  return out;
}

// A kind whose routine takes one document and the step's values.
template <StepKind K, DocResult (*Routine)(InputDoc, const StepRecord<K>&)>
DocsResult run_each(const OpValues& step, Docs docs, StepContext&) {
  const StepRecord<K>& values = values_of<K>(step);
  return per_document(std::move(docs),
                      [&values](InputDoc input) { return Routine(std::move(input), values); });
}

DocsResult run_shuffle(const OpValues& step, Docs docs, StepContext&) {
  const std::string& range = values_of<StepKind::Shuffle>(step).page_range;
  return per_document(std::move(docs),
                      [&](InputDoc input) { return shuffle_pages(std::move(input), range); });
}

DocsResult run_split(const OpValues& step, Docs docs, StepContext& context) {
  const SplitValues& values = values_of<StepKind::Split>(step);
  Docs out;
  for (InputDoc& input : docs) {
    const std::filesystem::path name = input.doc.path();
    const PageOrigins origins(input);
    auto parts = split_document(std::move(input), values.chunk_size, context.progress);
    if (!parts) return origins.name(std::move(parts).error());
    auto named = split_part_names(name, *parts);
    if (!named) return std::move(named).error();
    // The parts of the first input are taken as they are: a split into
    // thousands of parts moves none of them again.
    if (out.empty()) {
      out = std::move(*parts);
      continue;
    }
    for (InputDoc& part : *parts) out.push_back(std::move(part));
  }
  return out;
}

DocsResult run_insert_pages(const OpValues& step, Docs docs, StepContext& context) {
  if (context.extra == nullptr) return docs;
  const InsertPagesValues& values = values_of<StepKind::InsertPages>(step);
  return per_document(std::move(docs), [&](InputDoc input) {
    return insert_pages(std::move(input), values, *context.extra, context.progress);
  });
}

// An imposing routine that counts the document's pages larger than their
// cell, as a per-document routine that keeps the document's warning.
template <class Routine>
auto counting_oversize(StepContext& context, Routine routine) {
  return [&context, routine](InputDoc input) -> DocResult {
    const PageOrigins origins(input);
    // After a Merge each file is named with its own pages.
    OversizePages oversize(
        [&origins](std::uint64_t index) { return origins.file_number(index); });
    DocResult done = routine(std::move(input), &oversize);
    if (!done) return done;
    // A page is named by its number in its file, wherever a Shuffle put it.
    for (const OversizeTally& tally : oversize.tallies()) {
      PageOrigins::Place origin = origins.source_place(tally.first_page());
      context.warnings.push_back({std::move(origin.file), origin.page, tally.describe()});
    }
    return done;
  };
}

// Grid, Cards, Monkey and Booklet: the engine once per document with the
// values of the step's kind. Monkey reaches the engine only with stack
// order, or sequential order on both sides; its own routine does the rest.
template <StepKind K>
DocsResult run_impose(const OpValues& step, Docs docs, StepContext& context) {
  const ImposeValues values = derive_impose_values(K, values_of<K>(step));
  if (K == StepKind::Monkey && !monkey_uses_impose(values)) {
    return per_document(std::move(docs),
                        counting_oversize(context, [&](InputDoc input, OversizePages* oversize) {
                          return monkey(std::move(input), values, context.progress, oversize);
                        }));
  }
  return per_document(std::move(docs),
                      counting_oversize(context, [&](InputDoc input, OversizePages* oversize) {
                        std::vector<InputDoc> one;
                        one.push_back(std::move(input));
                        auto imposed = impose(std::move(one), values, context.progress, oversize);
                        if (!imposed) return imposed;
                        // A folded booklet sheet is cut as one block.
                        if (K == StepKind::Booklet) {
                          for (ManifestPage& page : imposed->manifest) page.merge_cut_blocks();
                        }
                        return imposed;
                      }));
}

// NupBook: one document at a time, with the run's progress.
template <StepKind K, DocResult (*Routine)(InputDoc, const StepRecord<K>&, const ProgressFn&)>
DocsResult run_layout(const OpValues& step, Docs docs, StepContext& context) {
  const StepRecord<K>& values = values_of<K>(step);
  return per_document(std::move(docs), [&](InputDoc input) {
    return Routine(std::move(input), values, context.progress);
  });
}

DocsResult run_calendar(const OpValues& step, Docs docs, StepContext& context) {
  const CalendarValues& values = values_of<StepKind::Calendar>(step);
  return per_document(std::move(docs),
                      counting_oversize(context, [&](InputDoc input, OversizePages* oversize) {
                        return make_calendar(std::move(input), values, context.progress, oversize);
                      }));
}

DocsResult run_merge(const OpValues&, Docs docs, StepContext& context) {
  auto merged = merge(std::move(docs), context.progress);
  if (!merged) return std::move(merged).error();
  Docs out;
  out.push_back(std::move(*merged));
  return out;
}

// A routine that changes the document alone, as a per-document routine:
// the manifest stays with its document.
template <class Routine>
auto keeping_manifest(Routine routine) {
  return [routine](InputDoc input) -> corvel::Result<InputDoc> {
    corvel::Result<Doc> done = routine(std::move(input.doc));
    if (!done) return std::move(done).error();
    return InputDoc{std::move(*done), std::move(input.manifest), std::move(input.layer_files)};
  };
}

DocsResult run_to_numbered_pages(const OpValues&, Docs docs, StepContext&) {
  return per_document(std::move(docs),
                      [](InputDoc input) { return to_numbered_pages(std::move(input)); });
}

DocsResult run_overlay(const OpValues& step, Docs docs, StepContext& context) {
  if (context.extra == nullptr) return docs;
  const OverlayValues& values = values_of<StepKind::Overlay>(step);
  return per_document(std::move(docs), [&](InputDoc input) {
    return overlay_document(std::move(input), values, *context.extra, context.random_name,
                            context.progress);
  });
}

DocsResult run_header_footer(const OpValues& step, Docs docs, StepContext& context) {
  const HeaderFooterValues& values = values_of<StepKind::HeaderFooter>(step);
  return per_document(std::move(docs), keeping_manifest([&](Doc doc) {
                        return apply_header_footer(std::move(doc), values, context.random_name);
                      }));
}

DocsResult run_color_bar(const OpValues& step, Docs docs, StepContext&) {
  const ColorBarValues& values = values_of<StepKind::ColorBar>(step);
  return per_document(std::move(docs), keeping_manifest([&](Doc doc) {
                        return add_color_bars(std::move(doc), values);
                      }));
}

DocsResult run_cutter_marks(const OpValues& step, Docs docs, StepContext&) {
  const CutterMarksValues& values = values_of<StepKind::CutterMarks>(step);
  return per_document(std::move(docs),
                      [&](InputDoc input) { return add_cutter_marks(std::move(input), values); });
}

// The warning for the names no layer of `input` bears. It names the file
// whose layers it lists: the document's own, or after a Merge the input
// the layers came from; layers of several inputs are each named with their
// file, in a warning that names the document.
DocumentWarning unmatched_layers_warning(const InputDoc& input, UnmatchedLayers unmatched) {
  std::filesystem::path file = input.doc.path();
  if (!input.layer_files.empty()) {
    std::vector<std::filesystem::path> files;
    for (const LayerFile& layer : input.layer_files) {
      if (std::find(files.begin(), files.end(), layer.file) == files.end()) {
        files.push_back(layer.file);
      }
    }
    if (files.size() == 1) {
      file = files.front();
    } else {
      for (const std::string& name : unmatched.layers) {
        std::string of_name;
        for (const LayerFile& layer : input.layer_files) {
          if (layer.layer != name) continue;
          of_name += (of_name.empty() ? "" : " and ") + corvel::path_display(layer.file);
        }
        // A layer made after the merge is the document's own.
        unmatched.files.push_back(of_name.empty() ? corvel::path_display(input.doc.path())
                                                  : of_name);
      }
    }
  }
  return {std::move(file), std::nullopt, unmatched.describe()};
}

DocsResult run_toggle_layers(const OpValues& step, Docs docs, StepContext& context) {
  const ToggleLayersValues& values = values_of<StepKind::ToggleLayers>(step);
  return per_document(std::move(docs), [&](InputDoc input) -> DocResult {
    UnmatchedLayers unmatched;
    auto done = toggle_layers(std::move(input.doc), values, &unmatched);
    if (!done) return std::move(done).error();
    input.doc = std::move(*done);
    if (!unmatched.empty()) {
      context.warnings.push_back(unmatched_layers_warning(input, std::move(unmatched)));
    }
    return input;
  });
}

struct KindRow {
  StepKind kind;
  StepHandler run;
};

// One row per kind, in kind order.
constexpr std::array<KindRow, kStepKindNames.size()> kKindTable{{
    {StepKind::Resize, run_each<StepKind::Resize, resize_pages>},
    {StepKind::Rotate, run_each<StepKind::Rotate, rotate_pages>},
    {StepKind::Grid, run_impose<StepKind::Grid>},
    {StepKind::Cards, run_impose<StepKind::Cards>},
    {StepKind::Monkey, run_impose<StepKind::Monkey>},
    {StepKind::Booklet, run_impose<StepKind::Booklet>},
    {StepKind::NupBook, run_layout<StepKind::NupBook, nup_book>},
    {StepKind::Crop, run_each<StepKind::Crop, crop_pages>},
    {StepKind::Shuffle, run_shuffle},
    {StepKind::ToNumberedPages, run_to_numbered_pages},
    {StepKind::Flip, run_each<StepKind::Flip, flip_pages>},
    {StepKind::Split, run_split},
    {StepKind::Overlay, run_overlay},
    {StepKind::Nudge, run_each<StepKind::Nudge, nudge_pages>},
    {StepKind::HeaderFooter, run_header_footer},
    {StepKind::ColorBar, run_color_bar},
    {StepKind::Nest, run_nest},
    {StepKind::Calendar, run_calendar},
    {StepKind::InsertPages, run_insert_pages},
    {StepKind::Merge, run_merge},
    {StepKind::CutterMarks, run_cutter_marks},
    {StepKind::ToggleLayers, run_toggle_layers},
}};

constexpr bool table_in_kind_order() {
  for (std::size_t i = 0; i < kKindTable.size(); ++i) {
    if (static_cast<std::size_t>(kKindTable[i].kind) != i) return false;
  }
  return true;
}
static_assert(table_in_kind_order(), "one row per step kind, in kind order");

// "1 document of 12 pages", "3 documents of 1 page": what a step starts
// on and ends with, as the log shows the run.
std::string documents_and_pages(const Docs& docs) {
  std::uint64_t pages = 0;
  for (const InputDoc& input : docs) pages += input.manifest.size();
  return std::to_string(docs.size()) + (docs.size() == 1 ? " document of " : " documents of ") +
         std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

}  // namespace

ImposeValues derive_impose_values(StepKind kind, const ImposeValues& values) {
  ImposeValues derived = values;
  switch (kind) {
    case StepKind::Grid:
      derived.layout = ImposeLayout::Grid;
      break;
    case StepKind::Cards:
      derived.layout = ImposeLayout::Cards;
      break;
    case StepKind::Monkey:
      derived.layout = ImposeLayout::Monkey;
      derived.columns = 2;
      derived.rows = 1;
      break;
    case StepKind::Booklet:
      derived.layout = ImposeLayout::Saddle;
      derived.columns = 2;
      derived.rows = 1;
      derived.crop_marks.marks_in_gutters = false;
      break;
    default:
      break;
  }
  return derived;
}

bool monkey_uses_impose(const ImposeValues& values) {
  return values.page_order == PageOrder::Stack ||
         (values.page_order == PageOrder::Sequential && values.double_sided);
}

corvel::Result<std::vector<InputDoc>> run_step(const OpValues& step, std::vector<InputDoc> docs,
                                               InputDoc* extra, StickerShapes& shapes,
                                               const corvel::RandomName& random_name,
                                               const ProgressFn& progress, std::size_t index) {
  // Each step may change an object that an earlier step already changed.
  for (InputDoc& input : docs) input.doc.begin_update_scope();
  // The run as it goes, at the info level; below it nothing is formatted.
  const bool show_run = corvel::logging::log_takes(corvel::logging::Level::Info);
  if (show_run) {
    corvel::logging::info(kLog,
                          step_label(index, step.kind()) + " starts on " + documents_and_pages(docs));
  }
  StepContext context{extra, shapes, random_name, progress, {}};
  auto done = kKindTable[static_cast<std::size_t>(step.kind())].run(step, std::move(docs), context);
  if (!done) return name_step(std::move(done).error(), index, step.kind());
  const std::size_t shown = std::min(context.warnings.size(), kDocumentWarningsShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const DocumentWarning& w = context.warnings[i];
    corvel::logging::user_warn(kLog, step_warning(index, step.kind(), w.file, w.page, w.text));
  }
  if (context.warnings.size() > shown) {
    corvel::logging::user_warn(kLog, step_label(index, step.kind()) + ": " +
                                         std::to_string(context.warnings.size() - shown) +
                                         " more warnings of this step not shown");
  }
  if (show_run) {
    corvel::logging::info(kLog,
                          step_label(index, step.kind()) + " ends with " + documents_and_pages(*done));
  }
  return done;
}

}  // namespace ops
