#include "marks/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "errors/encrypted_input.h"
#include "numbers/saturate.h"
#include "page_list/shuffle.h"
#include "pdf/content/content_streams.h"
#include "pdf/geometry/matrix.h"
#include "manifest/cut_blocks.h"
#include "pdf/pages/mutate_pages.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "pdf/xobject/import_pages.h"
#include "steps/step_error.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Error;
using corvel::Result;

namespace {

constexpr std::array<std::string_view, 12> kBlendNames{
    "Normal",     "Multiply",  "Screen",    "Overlay",   "Darken",     "Lighten",
    "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion"};

// Where the overlay's lower-left corner goes on the page as shown.
std::array<double, 2> placement(PaddingPosition position, double W, double H, double w, double h,
                                double left, double top) {
  const auto index = static_cast<int>(position);
  const int column = index % 3;
  const int row = index / 3;
  const double x = column == 0 ? left : column == 1 ? (W - w) / 2 : W - w - left;
  const double y = row == 0 ? H - h - top : row == 1 ? (H - h) / 2 : top;
  return {x, y};
}

struct OverlayState {
  const OverlayValues& values;
  std::vector<ManifestPage>& manifest;
  const std::vector<ManifestPage>& overlay_manifest;
  const std::vector<pdf::XObjectPage>& pages;
  const corvel::RandomName& random_name;
  bool needs_state;
  double opacity;
  std::uint64_t index = 0;
};

Result<void> set_resource(cos::Document& doc, pdf::AncestorStack& stack, std::string_view kind,
                          const cos::Name& name, cos::Object value) {
  const std::string_view path[] = {"Resources", kind, name.as_bytes()};
  return pdf::mutate_page_attribute(doc, stack, cos::Path(path), cos::MutateOptions{.create = true},
                                    [&value](cos::Document&, cos::Object& slot) -> Result<void> {
                                      slot = std::move(value);
                                      return corvel::ok();
                                    });
}

Result<void> overlay_page(cos::Document& doc, pdf::AncestorStack& stack, OverlayState& s) {
  const std::uint64_t m = s.pages.size();
  const std::uint64_t i = s.index;
  if (!s.values.repeat && i >= m) return corvel::ok();
  const pdf::XObjectPage& record = s.pages[static_cast<std::size_t>(i % m)];
  if (i >= s.manifest.size()) return no_manifest_for_page(i);
  if (i % m >= s.overlay_manifest.size()) return no_manifest_for_page(i % m);
  const auto& added = s.overlay_manifest[static_cast<std::size_t>(i % m)].source_pages;
  auto& sources = s.manifest[static_cast<std::size_t>(i)].source_pages;
  sources.insert(sources.end(), added.begin(), added.end());
  ++s.index;

  const cos::Name name = cos::Name::from_string("overlay-" + s.random_name(10));
  if (auto set = set_resource(doc, stack, "XObject", name, cos::Object(record.xobject)); !set) {
    return set;
  }
  if (s.needs_state) {
    cos::Dictionary state{
        {cos::Name("BM"), cos::Object::name(blend_mode_name(s.values.blend_mode))},
        {cos::Name("CA"), cos::Object::number(s.opacity)},
        {cos::Name("ca"), cos::Object::number(s.opacity)}};
    if (auto set = set_resource(doc, stack, "ExtGState", name, std::move(state)); !set) return set;
  }

  auto boxes = pdf::page_boxes(doc, stack);
  if (!boxes) return std::move(boxes).error();
  auto m_page = pdf::page_matrix(doc, stack);
  if (!m_page) return std::move(m_page).error();
  auto inverse = m_page->inverse();
  if (!inverse) return std::move(inverse).error();
  const auto [x, y] =
      placement(s.values.padding_position, boxes->visible.width(), boxes->visible.height(),
                record.placed_box.width(), record.placed_box.height(), s.values.left_padding,
                s.values.top_padding);
  const pdf::Matrix at = pdf::Matrix::concat(*inverse, pdf::Matrix{1, 0, 0, 1, x, y});
  std::string suffix = "Q ";
  if (auto w = at.write(suffix); !w) return w;
  suffix += " cm ";
  if (s.needs_state) {
    name.render_append(suffix);
    suffix += " gs ";
  }
  name.render_append(suffix);
  suffix += " Do";
  return pdf::add_content_streams(doc, "q", stack, std::move(suffix));
}

}  // namespace

std::string_view blend_mode_name(BlendMode mode) {
  return kBlendNames[static_cast<std::size_t>(mode)];
}

std::string overlay_repeat_range(std::uint64_t base_pages, std::uint64_t overlay_pages) {
  if (base_pages == 0 || base_pages >= overlay_pages) return "";
  const std::uint64_t whole = overlay_pages / base_pages;
  const std::uint64_t rest = overlay_pages % base_pages;
  if (rest == 0) return std::to_string(whole) + "*all";
  return std::to_string(whole) + "*all, (1-" + std::to_string(rest) + ")";
}

Result<void> overlay_pages(cos::Document& doc, std::vector<ManifestPage>& manifest,
                           const OverlayValues& values, cos::Document& overlay,
                           const std::vector<ManifestPage>& overlay_manifest,
                           const corvel::RandomName& random_name,
                           const pdf::PageProgress& progress) {
  // Plain content appended to an encrypted file would read as garbage.
  if (overlay.is_encrypted()) return in_file(corvel::encrypted_refusal(), overlay.path());
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  if (std::isnan(values.opacity_percent)) {
    return step_refusal("Overlay opacityPercent is not a number");
  }
  auto overlay_count = pdf::page_count(overlay);
  if (!overlay_count) return in_file(std::move(overlay_count).error(), overlay.path());
  // Nothing to draw, and no page to cycle through.
  if (*overlay_count == 0) return corvel::ok();

  const double opacity = std::clamp(values.opacity_percent / 100, 0.0, 1.0);
  const bool needs_state = values.blend_mode != BlendMode::Normal || opacity < 1;
  auto pages = pdf::import_pages_as_xobjects(doc, overlay, progress);
  if (!pages) return in_file(std::move(pages).error(), overlay.path());
  if (pages->empty()) return corvel::ok();
  if (needs_state) {
    for (const pdf::XObjectPage& page : *pages) {
      auto form = doc.get_object(page.xobject);
      if (!form) return std::move(form).error();
      if (cos::Stream* stream = form->as_stream()) {
        stream->dictionary.set(
            "Group", cos::Dictionary{{cos::Name("S"), cos::Object::name("Transparency")}});
        doc.set_object(page.xobject, std::move(*form));
      }
    }
  }
  OverlayState state{values, manifest, overlay_manifest, *pages, random_name, needs_state, opacity};
  return pdf::mutate_pages(doc, cos::MutateOptions{.create = true},
                           [&state](cos::Document& d, pdf::AncestorStack& stack) {
                             return overlay_page(d, stack, state);
                           });
}

corvel::Result<InputDoc> overlay_document(InputDoc input, const OverlayValues& values,
                                          InputDoc& extra, const corvel::RandomName& random_name,
                                          const ProgressFn& progress) {
  // An encrypted overlay is named: the runner names only the input.
  if (extra.doc.is_encrypted()) return in_file(corvel::encrypted_refusal(), extra.doc.path());
  if (input.doc.is_encrypted()) return corvel::encrypted_refusal();
  if (values.repeat) {
    auto base = pdf::page_count(input.doc);
    if (!base) return std::move(base).error();
    auto over = pdf::page_count(extra.doc);
    if (!over) return in_file(std::move(over).error(), extra.doc.path());
    const std::string range = overlay_repeat_range(*base, *over);
    if (!range.empty()) {
      auto repeated = shuffle_pages(std::move(input), range);
      if (!repeated) return std::move(repeated).error();
      input = std::move(*repeated);
    }
  }
  auto done = overlay_pages(input.doc, input.manifest, values, extra.doc, extra.manifest,
                            random_name, [&progress](std::uint64_t index) {
                              progress(StepProgress::page(corvel::saturating_cast<std::uint32_t>(
                                  static_cast<double>(index))));
                            });
  if (!done) return std::move(done).error();
  return input;
}

}  // namespace ops
