#include "marks/numbered_pages.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bytes/byte_io.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/matrix.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_tree_build.h"
#include "pdf/pages/page_walk.h"
#include "pdf/text/font_sizer.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Result;

namespace {

struct Rgb {
  float r = 0.7f;
  float g = 1.0f;
  float b = 0.7f;

  // The next page's colour: red steps by 0.4 and carries into blue, blue
  // into green, each folded back by 0.5 above 1.
  void advance() {
    float next_r = r + 0.4f;
    if (next_r > 1) b = b + (next_r - 1);
    if (b > 1) g = g + (b - 1);
    if (next_r > 1) next_r -= 0.5f;
    if (b > 1) b -= 0.5f;
    if (g > 1) g -= 0.5f;
    r = next_r;
  }
};

Result<std::string> numbered_content(const PageBoxesEntry& page, const Rgb& colour,
                                     std::uint32_t number, const cos::Name& font) {
  const pdf::Rectangle& box = page.boxes.visible_box;
  const double bw = box.width();
  const double bh = box.height();
  std::string out = "/DeviceRGB cs\n";
  const double rgb[] = {colour.r, colour.g, colour.b};
  if (auto w = pdf::append_content_numbers(rgb, out); !w) return std::move(w).error();
  out += " sc\n";
  if (auto w = box.write_xywh(out); !w) return std::move(w).error();
  out += " re f\n";

  const std::string figures = std::to_string(number);
  const pdf::FontMetrics& metrics = pdf::helvetica_metrics();
  std::string scratch;
  corvel::StringSink scratch_sink(scratch);
  auto unit =
      pdf::write_text_block(figures, font, metrics, 1, 1, pdf::TextAlignment::Center, scratch_sink);
  if (!unit) return std::move(unit).error();
  const double size = std::min(0.8 * bw / unit->width, 0.8 * bh / unit->height);
  // Centred in the visible box, wherever the box lies.
  const pdf::Matrix at{
      1, 0, 0, 1, box.x0 + (bw - unit->width * size) / 2, box.y0 + (bh - unit->height * size) / 2};
  if (auto w = at.write(out); !w) return std::move(w).error();
  out += " cm\n";
  const bool dark = colour.r + colour.b + colour.g / 3 <= 0.5f;
  out += dark ? "1 g 1 G\n" : "0 g 0 G\n";
  corvel::StringSink sink(out);
  auto block =
      pdf::write_text_block(figures, font, metrics, size, size, pdf::TextAlignment::Center, sink);
  if (!block) return std::move(block).error();
  return out;
}

cos::Dictionary numbered_page(const PageBoxesEntry& page, cos::Id contents) {
  cos::Dictionary dict{{cos::Name("Type"), cos::Object::name("Page")}};
  dict.set("MediaBox", corvel::pdf::rectangle_object(page.boxes.media_box));
  const std::pair<const char*, const std::optional<pdf::Rectangle>*> boxes[] = {
      {"ArtBox", &page.boxes.art_box},
      {"BleedBox", &page.boxes.bleed_box},
      {"CropBox", &page.boxes.crop_box},
      {"TrimBox", &page.boxes.trim_box}};
  for (const auto& [key, box] : boxes) {
    if (*box) dict.set(key, corvel::pdf::rectangle_object(**box));
  }
  if (page.rotation != 0) dict.set("Rotate", cos::Object::number(page.rotation));
  dict.set("Contents", cos::Object(contents));
  return dict;
}

}  // namespace

Result<std::vector<PageBoxesEntry>> collect_numbered_page_boxes(cos::Document& doc) {
  auto count = pdf::page_count(doc);
  if (!count) return std::move(count).error();
  std::vector<PageBoxesEntry> pages;
  auto walked = pdf::visit_pages(
      doc, pdf::PageRange{0, *count},
      [&pages](cos::Document& d, std::uint64_t, cos::Id, const pdf::AncestorStack& stack) {
        return collect_page_boxes(pages, d, stack);
      });
  if (!walked) return std::move(walked).error();
  return pages;
}

Result<cos::Document> generate_numbered_document(const std::vector<PageBoxesEntry>& pages) {
  auto made = pdf::new_document(0);
  if (!made) return std::move(made).error();
  cos::Document doc = std::move(*made);
  const cos::Name font("N");
  const cos::Id resources = doc.add_object(cos::Dictionary{
      {cos::Name("Font"), cos::Dictionary{{font, pdf::standard_font_dict("Helvetica")}}}});

  std::vector<cos::Dictionary> dictionaries;
  Rgb colour;
  std::uint32_t number = 1;
  for (const PageBoxesEntry& page : pages) {
    auto content = numbered_content(page, colour, number++, font);
    if (!content) return std::move(content).error();
    cos::Dictionary stream_dict;
    stream_dict.set("Length", cos::Object::number(static_cast<double>(content->size())));
    const cos::Id contents = doc.add_object(cos::Object::from_stream(
        cos::Stream{std::move(stream_dict), cos::StreamSource::in_memory(std::move(*content))}));
    dictionaries.push_back(numbered_page(page, contents));
    colour.advance();
  }
  if (dictionaries.empty()) {
    if (auto installed = pdf::install_empty_page_tree(doc); !installed) {
      return std::move(installed).error();
    }
    return doc;
  }
  auto root = pdf::build_page_tree(doc, std::move(dictionaries));
  if (!root) return std::move(root).error();
  root->first.make_dictionary().set("Resources", cos::Object(resources));
  if (auto installed = pdf::install_page_tree(std::move(*root), doc, {}); !installed) {
    return std::move(installed).error();
  }
  return doc;
}

corvel::Result<InputDoc> to_numbered_pages(InputDoc input) {
  auto boxes = collect_numbered_page_boxes(input.doc);
  if (!boxes) return std::move(boxes).error();
  auto doc = generate_numbered_document(*boxes);
  if (!doc) return std::move(doc).error();
  return InputDoc{std::move(*doc), std::move(input.manifest)};
}

}  // namespace ops
