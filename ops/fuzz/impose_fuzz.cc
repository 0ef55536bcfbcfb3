// Fuzz target of the imposing path: a steps file and a PDF, every step run
// through the runner in process as an impose command runs it, on the PDF
// opened as a file as the command opens its inputs. The input is
// the steps text followed by the PDF, split at the first "%PDF-"; an input
// without steps text runs one step of a built-in table (chosen by the
// input's size, so a plain corpus of PDFs still reaches every kind), and an
// input without "%PDF-" runs its steps on a small built-in document.
//
// Properties, beyond surviving any input: after every step that succeeds,
// each resulting document has one manifest entry per page it holds; at the
// end each is saved with the steps attached, the saved bytes open again, and
// the page tree read back holds the pages the manifest lists. A step that
// keeps the page count (the geometry and mark steps) keeps the count it was
// given; Split and Merge keep the sum.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/document_source.h"
#include "pdf/attachments/embed_file.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "documents/input_doc.h"
#include "runner/step_runner.h"
#include "nesting/pixel_mask.h"
#include "steps/step_value_limits.h"
#include "steps/steps_file.h"
#include "sticker_raster.h"
#include "three_page_pdf.h"
// corvel/fuzz
#include "fuzz_file_input.h"

namespace {

using corvel::Result;
using ops::InputDoc;
using ops::OpValues;
using ops::StepKind;

// A long steps list says nothing more than its first steps do, and each
// step may cost up to its whole budget.
constexpr std::size_t kMaxSteps = 4;
// Documents beyond this many (Split makes one per chunk) only cost time.
constexpr std::size_t kMaxDocuments = 64;
// Nest rasters are made here, not by the outside converter; a page larger
// than this many pixels only costs time.
constexpr std::uint64_t kMaxNestPixels = std::uint64_t{1} << 20;
// The rasters of a Nest step, as the sticker preparation makes them.
constexpr double kPixelsAcross = 800.0;
// Nesting a thousand stickers is a real job of seconds, and of minutes with
// the fuzzing instrumentation; a few dozen reach the same code.
constexpr double kMaxNestStickers = 64;

// Three pages of 200 x 300 points, each showing its number.
constexpr std::string_view kBuiltInPdf = ops::fuzz::kThreePagePdf;

// One step of each kind, for an input that brings a PDF only. Overlay and
// InsertPages name a second file: the target hands them the input again.
constexpr std::string_view kDefaultSteps[] = {
    R"([{"kind":"Resize","paperWidth":612,"paperHeight":792,"preserveAspectRatio":true,"pageRange":"all"}])",
    R"([{"kind":"Rotate","degrees":90,"pageRange":"1-2"}])",
    R"([{"kind":"Grid","paperWidth":1260,"paperHeight":892.8,"columns":2,"rows":2,"center":true,"leftMargin":36,"topMargin":36,"verticalGutterWidth":18,"cropMarks":true,"centerMarks":false,"lineLength":18,"lineThickness":0.25,"lineDistance":6,"fourColorBlack":true,"bleeds":"noBleeds","fixedBleedLeft":0,"fixedBleedTop":0}])",
    R"([{"kind":"Cards","paperWidth":1260,"paperHeight":892.8,"center":false,"leftMargin":36,"topMargin":36,"verticalGutterWidth":0,"cropMarks":true,"centerMarks":true,"lineLength":18,"lineThickness":0.5,"lineDistance":6,"fourColorBlack":false,"bleeds":"pullFromDoc","fixedBleedLeft":0,"fixedBleedTop":0}])",
    R"([{"kind":"Monkey","paperWidth":1260,"paperHeight":892.8,"center":true,"leftMargin":20,"topMargin":20,"verticalGutterWidth":10,"cropMarks":false,"centerMarks":false,"lineLength":0,"lineThickness":0,"lineDistance":0,"fourColorBlack":false,"bleeds":"fixed","fixedBleedLeft":9,"fixedBleedTop":9}])",
    R"([{"kind":"Booklet","paperWidth":1224,"paperHeight":792,"center":true,"leftMargin":0,"topMargin":0,"verticalGutterWidth":0,"cropMarks":true,"centerMarks":false,"lineLength":18,"lineThickness":0.25,"lineDistance":6,"fourColorBlack":true,"bleeds":"noBleeds","fixedBleedLeft":0,"fixedBleedTop":0}])",
    R"([{"kind":"NupBook","nup":4,"binding":"saddle","bindingGutterWidth":12,"bindingGutterCreep":0.5,"otherGutterWidth":18,"otherGutterCreep":0,"creepDir":"inward","direction":"rightToLeft","leftMargin":24,"topMargin":24,"cropMarks":true,"centerMarks":false,"lineLength":18,"lineThickness":0.25,"lineDistance":6,"fourColorBlack":true,"bleeds":"noBleeds","fixedBleedLeft":0,"fixedBleedTop":0}])",
    R"([{"kind":"Crop","top":10,"left":10,"bottom":10,"right":10,"pageRange":"all"}])",
    R"([{"kind":"Shuffle","pageRange":"4,1,2,3"}])",
    R"([{"kind":"ToNumberedPages"}])",
    R"([{"kind":"Flip","pageRange":"even"}])",
    R"([{"kind":"Split","chunkSize":2}])",
    R"([{"kind":"Overlay","leftPadding":0,"topPadding":0,"filePath":"overlay.pdf","blendMode":"multiply","repeat":true,"opacityPercent":50}])",
    R"([{"kind":"Nudge","nudges":[{"action":{"kind":"translate","x":3,"y":-2},"pageRange":"odd"},{"action":{"kind":"rotate","degrees":1.5},"pageRange":"even"}]}])",
    R"([{"kind":"HeaderFooter","text":"Page [page-number] of [page-count]","fontName":"Helvetica","fontSizeInPoints":9,"row":"bottom","column":"center","alternateSides":false,"margins":18}])",
    R"([{"kind":"ColorBar","pageRange":"all","cmyk":true,"spot":false,"location":"bottom","width":12,"longMargin":6,"shortMargin":36,"fullToneRectangles":true,"halfToneRectangles":true,"fullHalfToneTriangles":false,"crossHairs":true,"hexagons":false,"starBursts":false,"repeat":true}])",
    R"([{"kind":"Nest","leftMargin":18,"topMargin":18,"rightMargin":18,"bottomMargin":18,"padding":4,"pixelsPerPoint":2,"paperWidth":612,"paperHeight":792}])",
    R"([{"kind":"Calendar","paperWidth":1224,"paperHeight":792,"center":true,"leftMargin":0,"topMargin":0,"verticalGutterWidth":0,"cropMarks":false,"centerMarks":false,"lineLength":0,"lineThickness":0,"lineDistance":0,"fourColorBlack":false,"bleeds":"noBleeds","fixedBleedLeft":0,"fixedBleedTop":0,"rotateBackCover":true,"inputLayout":"halfSheet"}])",
    R"([{"kind":"InsertPages","filePath":"insert.pdf","insertBeforePage":2}])",
    R"([{"kind":"Merge"}])",
    R"([{"kind":"CutterMarks","shape":"circle","size":10,"margin":5,"locations":"cornersOnly","spacing":100,"layer":"Regmarks","pageRange":"all","keyMarkLocation":"northNorthWest","keyMarkDistance":50}])",
    R"([{"kind":"ToggleLayers","layers":[["Die line","off"],["Varnish","on"]]}])",
};

// Whether each entry of kDefaultSteps is the step of the kind at its
// place, so that a new kind cannot be left out of the table.
constexpr bool default_steps_in_kind_order() {
  if (std::size(kDefaultSteps) != ops::kStepKindNames.size()) return false;
  constexpr std::string_view kKindKey = R"("kind":")";
  for (std::size_t i = 0; i < std::size(kDefaultSteps); ++i) {
    const std::string_view steps = kDefaultSteps[i];
    const std::size_t at = steps.find(kKindKey);
    if (at == std::string_view::npos) return false;
    const std::string_view kind = steps.substr(at + kKindKey.size());
    if (!kind.starts_with(ops::kStepKindNames[i]) ||
        !kind.substr(ops::kStepKindNames[i].size()).starts_with('"')) {
      return false;
    }
  }
  return true;
}
static_assert(default_steps_in_kind_order(), "one default step per step kind, in kind order");

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

Result<std::vector<OpValues>> read_steps(std::string_view text) {
  auto list = ops::read_steps_list(text);
  if (list) return std::move(*list);
  if (!list.error().is_data()) return list.error().to_error();
  auto wrapper = ops::NewFileFormat::deserialize(text);
  if (!wrapper) return wrapper.error().to_error();
  return std::move(wrapper->steps);
}

// As the program opens its inputs: from a file (fuzz_file_input.h).
Result<InputDoc> open_pdf(std::string_view bytes, const char* name) {
  auto doc = corvel::fuzz::open_as_file(bytes, name);
  if (!doc) return std::move(doc).error();
  return ops::make_input_doc(std::move(*doc));
}

// A saved document read back from its bytes in memory.
Result<InputDoc> open_saved(std::string bytes) {
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(std::move(bytes)), "saved.pdf");
  if (!doc) return std::move(doc).error();
  return ops::make_input_doc(std::move(*doc));
}

// The shapes of a Nest step, made as the sticker preparation makes them
// but with a raster drawn here: each page an ellipse filling its visible
// box, at the step's pixels per point. False when a page cannot be
// rasterised within the target's bounds.
bool nest_shapes(OpValues& step, std::vector<InputDoc>& docs, ops::StickerShapes& shapes) {
  ops::NestValues& nest = *step.get_if<StepKind::Nest>();
  const bool roll = nest.media_format == ops::MediaFormat::Roll;
  const double across = roll ? nest.roll_width : std::min(nest.paper_width, nest.paper_height);
  const double ppp = kPixelsAcross / across;
  if (!(across > 0) || !std::isfinite(across) || !std::isfinite(ppp)) return false;
  nest.pixels_per_point = ppp;
  const double copies = nest.repeat == ops::NestRepeat::CopyCount
                            ? static_cast<double>(nest.copy_count)
                            : 1.0;
  double smallest_page = kMaxNestPixels;
  std::uint32_t page = 0;
  for (InputDoc& input : docs) {
    bool within = true;
    auto walked = corvel::pdf::visit_all_pages(
        input.doc, [&](corvel::cos::Document& d, std::uint64_t, corvel::cos::Id,
                       const corvel::pdf::AncestorStack& stack) -> Result<void> {
          auto box = corvel::pdf::visible_box(d, stack);
          if (!box) return std::move(box).error();
          const double w = std::ceil(box->width() * ppp);
          const double h = std::ceil(box->height() * ppp);
          if (!(w >= 1 && h >= 1 && w * h <= static_cast<double>(kMaxNestPixels))) {
            within = false;
            return corvel::ok();
          }
          smallest_page = std::min(smallest_page, w * h);
          const std::string png = ops::fuzz::ellipse_png(static_cast<std::uint32_t>(w),
                                                         static_cast<std::uint32_t>(h));
          if (!ops::add_sticker_png(shapes, page++, 0, png)) within = false;
          return corvel::ok();
        });
    if (!walked || !within) return false;
  }
  // A sheet filled with stickers holds about as many as its area has room for.
  const double sheet = kPixelsAcross * std::max(nest.paper_width, nest.paper_height) * ppp;
  const double stickers = nest.repeat == ops::NestRepeat::CopyCount || roll
                              ? copies * page
                              : sheet / smallest_page;
  if (!(stickers <= kMaxNestStickers)) return false;
  shapes.finish();
  return true;
}

// Every kind is listed, without a default: a new kind does not compile
// (-Wswitch, an error in CI) until its property is stated here.
bool keeps_page_count(StepKind kind) {
  switch (kind) {
    case StepKind::Resize:
    case StepKind::Rotate:
    case StepKind::Crop:
    case StepKind::Flip:
    case StepKind::Nudge:
    case StepKind::Overlay:
    case StepKind::HeaderFooter:
    case StepKind::ColorBar:
    case StepKind::CutterMarks:
    case StepKind::ToggleLayers:
    case StepKind::ToNumberedPages:
    case StepKind::Split:
    case StepKind::Merge:
      return true;
    // Sheets replace the pages, a page range may repeat or leave out pages,
    // or pages are added.
    case StepKind::Grid:
    case StepKind::Cards:
    case StepKind::Monkey:
    case StepKind::Booklet:
    case StepKind::NupBook:
    case StepKind::Calendar:
    case StepKind::Nest:
    case StepKind::Shuffle:
    case StepKind::InsertPages:
      return false;
  }
  return false;
}

std::uint64_t total_pages(const std::vector<InputDoc>& docs) {
  std::uint64_t total = 0;
  for (const InputDoc& d : docs) total += d.manifest.size();
  return total;
}

// The pages the tree of `doc` holds, as a fresh read counts them.
std::uint64_t pages_held(InputDoc& input, const std::string& when) {
  std::uint64_t pages = 0;
  auto walked = corvel::pdf::visit_every_page_counted(
      input.doc, [&](corvel::cos::Document&, std::uint64_t, corvel::cos::Id,
                     const corvel::pdf::AncestorStack&) {
        ++pages;
        return corvel::ok();
      });
  if (!walked) fail(when + ": the page tree does not read: " + walked.error().render());
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("%PDF-");
  std::string_view steps_text = input.substr(0, split);
  const std::string_view pdf = split == std::string_view::npos ? kBuiltInPdf : input.substr(split);
  if (steps_text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    steps_text = kDefaultSteps[size % std::size(kDefaultSteps)];
  }
  auto steps = read_steps(steps_text);
  if (!steps || steps->size() > kMaxSteps || !ops::check_steps_values(*steps)) return 0;

  auto first = open_pdf(pdf, "fuzz.pdf");
  if (!first) return 0;
  std::vector<InputDoc> docs;
  docs.push_back(std::move(*first));
  const corvel::RandomName names = [](std::size_t length) { return std::string(length, 'a'); };
  const ops::ProgressFn progress = [](ops::StepProgress) {};

  for (OpValues& step : *steps) {
    std::optional<InputDoc> extra;
    if (step.extra_file_path()) {
      auto opened = open_pdf(pdf, "other.pdf");
      if (!opened) return 0;
      extra = std::move(*opened);
    }
    ops::StickerShapes shapes;
    if (step.kind() == StepKind::Nest && !nest_shapes(step, docs, shapes)) return 0;
    const std::uint64_t before = total_pages(docs);
    auto done = ops::run_step(step, std::move(docs), extra ? &*extra : nullptr, shapes, names,
                              progress);
    if (!done) return 0;
    docs = std::move(*done);
    if (docs.size() > kMaxDocuments) return 0;
    const std::string after = std::string(step.kind_name()) + " step";
    if (keeps_page_count(step.kind()) && total_pages(docs) != before) {
      fail(after + " made " + std::to_string(total_pages(docs)) + " pages of " +
           std::to_string(before));
    }
    for (InputDoc& d : docs) {
      const std::uint64_t held = pages_held(d, after);
      if (held != d.manifest.size()) {
        fail(after + ": the document holds " + std::to_string(held) + " pages, its manifest " +
             std::to_string(d.manifest.size()));
      }
    }
  }

  for (InputDoc& d : docs) {
    const std::uint64_t listed = d.manifest.size();
    std::string json;
    corvel::StringSink sink(json);
    if (!d.doc.is_encrypted() && ops::write_steps_json(*steps, sink, "  ")) {
      (void)corvel::pdf::embed_file(d.doc, "TavelkinSteps.json", json);
    }
    auto saved = corvel::cos::Document::serialize(std::move(d.doc));
    if (!saved) continue;
    auto again = open_saved(std::move(*saved));
    if (!again) fail("the saved document does not open: " + again.error().render());
    if (again->manifest.size() != listed) {
      fail("the saved document holds " + std::to_string(again->manifest.size()) +
           " pages, its manifest " + std::to_string(listed));
    }
  }
  return 0;
}
