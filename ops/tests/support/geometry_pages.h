#pragma once
// Pages built for the geometry steps: pages whose content and boxes a test
// states, documents of such pages with their manifests, and what the
// outside tools read back (the decoded content, the objects as qpdf shows
// them, the boxes as pdfinfo prints them, the pixels pdftoppm renders).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "documents/input_doc.h"
#include "pdf/pages/page_walk.h"
#include "support/page_tree_file.h"
#include "support/qpdf_json.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// One page: the entries of its dictionary besides /Type, /Parent,
// /Contents and /Resources, and its content.
struct PageDef {
  std::string extra = "/MediaBox [0 0 612 792]";
  std::string content = "0 0 0 rg 0 0 50 50 re f";
  std::string resources = "";  // inside the page's /Resources dictionary
};

// The bytes of a file of the given pages under one /Pages node
// (`parent_extra` goes there); `file` may hold further objects the pages
// refer to.
inline std::string pages_file(corvel::testing::PageTreeFile& file,
                              const std::vector<PageDef>& pages,
                              const std::string& parent_extra = "", const std::string& count = "") {
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> kids;
  for (const PageDef& page : pages) {
    const std::uint32_t content = file.add("<< /Length " + std::to_string(page.content.size()) +
                                           " >>\nstream\n" + page.content + "\nendstream");
    kids.push_back(file.add("<< /Type /Page /Parent " + file.ref(root) + " /Contents " +
                            file.ref(content) + " /Resources << " + page.resources + " >> " +
                            page.extra + " >>"));
  }
  file.pages_node(root, kids, count.empty() ? std::to_string(pages.size()) : count, 0,
                  parent_extra);
  return file.finish(root);
}

// The same as a document with its manifest.
inline InputDoc pages_doc(corvel::testing::PageTreeFile& file, const std::vector<PageDef>& pages,
                          const std::string& parent_extra = "", const std::string& count = "") {
  auto input =
      make_input_doc(corvel::testing::open_bytes(pages_file(file, pages, parent_extra, count)));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  return std::move(*input);
}

inline InputDoc pages_doc(const std::vector<PageDef>& pages, const std::string& parent_extra = "",
                          const std::string& count = "") {
  corvel::testing::PageTreeFile file;
  return pages_doc(file, pages, parent_extra, count);
}

// Saves the document as `name`.pdf in a fresh folder `folder`, checked by
// qpdf --check, and returns its path.
inline std::filesystem::path saved(InputDoc& input, const std::string& folder,
                                   const std::string& name = "out") {
  auto bytes = corvel::cos::Document::serialize(std::move(input.doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  const auto path = corvel::testing::fresh_dir(folder) / (name + ".pdf");
  corvel::testing::write_file(path, bytes ? *bytes : std::string());
  const auto check = corvel::testing::qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
  return path;
}

// The decoded data of every content stream of page `index`, joined in
// order.
inline std::string page_content(corvel::cos::Document& doc, std::uint64_t index) {
  auto pages = corvel::pdf::get_pages(doc, {index});
  if (!pages || pages->empty()) return "no page";
  const corvel::cos::Object* contents = (*pages)[0].ancestors.page().get("Contents");
  if (contents == nullptr) return "no content";
  auto resolved = doc.resolve(*contents);
  if (!resolved) return "unreadable";
  std::string out;
  if (const auto* array = resolved->as_array()) {
    for (const corvel::cos::Object& part : *array) {
      if (auto id = part.as_ref()) out += corvel::testing::decoded(doc, *id);
    }
    return out;
  }
  if (auto id = contents->as_ref()) return corvel::testing::decoded(doc, *id);
  return "not a stream";
}

// pdfinfo's box line of one page, the numbers after the label
// ("MediaBox", "CropBox", "TrimBox", ...), as pdfinfo prints them.
inline std::vector<double> pdfinfo_box(const std::filesystem::path& pdf, int page,
                                       const std::string& box) {
  const auto run =
      corvel::testing::run_tool("pdfinfo -box -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " " + corvel::testing::quoted(pdf));
  std::istringstream lines(run.output);
  std::string line;
  const std::string label = " " + box + ":";
  while (std::getline(lines, line)) {
    const auto at = line.find(label);
    if (line.rfind("Page", 0) != 0 || at == std::string::npos) continue;
    std::istringstream numbers(line.substr(at + label.size()));
    std::vector<double> out;
    for (double v; numbers >> v;) out.push_back(v);
    return out;
  }
  return {};
}

// A page rendered in grey by pdftoppm at one pixel per point, turned by
// /Rotate as a viewer shows it: its media box, or its crop box.
struct GrayPage {
  int width = 0;
  int height = 0;
  std::string pixels;
  // The grey value at (x, y) points from the lower-left corner as shown;
  // -1 outside.
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    return static_cast<unsigned char>(
        pixels[static_cast<std::size_t>((height - 1 - y) * width + x)]);
  }
};

inline GrayPage render_gray(const std::filesystem::path& pdf, int page = 1, bool crop_box = false) {
  const auto out = pdf.parent_path() / (pdf.stem().string() + "-gray" + std::to_string(page));
  const std::string n = std::to_string(page);
  corvel::testing::run_tool(std::string("pdftoppm -gray -r 72 ") + (crop_box ? "-cropbox " : "") +
                            "-f " + n + " -l " + n + " -singlefile " +
                            corvel::testing::quoted(pdf) + " " + corvel::testing::quoted(out));
  std::ifstream in(out.string() + ".pgm", std::ios::binary);
  GrayPage g;
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  if (magic != "P5" || max != 255) return {};
  g.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (g.pixels.size() != static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height)) {
    return {};
  }
  return g;
}

// Pages whose TrimBox, link annotation and tiling pattern are indirect
// objects that every page shares.
struct SharedObjectPages {
  corvel::testing::PageTreeFile file;
  std::uint32_t trim = file.add("[20 30 592 762]");
  std::uint32_t link =
      file.add("<< /Type /Annot /Subtype /Link /Rect [100 100 200 150] /Border [0 0 0] >>");
  std::uint32_t pattern = file.add(
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >> /Matrix [1 0 0 1 5 5] /Length 12 >>\nstream\n0 0 5 5 re "
      "f\nendstream");

  std::vector<PageDef> pages(std::size_t count) const {
    const PageDef page{
        "/MediaBox [0 0 612 792] /TrimBox " + file.ref(trim) + " /Annots [" + file.ref(link) + "]",
        "/Pattern cs /P1 scn 0 0 300 300 re f", "/Pattern << /P1 " + file.ref(pattern) + " >>"};
    return std::vector<PageDef>(count, page);
  }
  std::string bytes(std::size_t count) { return pages_file(file, pages(count)); }
  InputDoc doc(std::size_t count) { return pages_doc(file, pages(count)); }
};

// What one page shows of its boxes, its first annotation's /Rect and its
// pattern /P1's /Matrix, as qpdf reads them, references followed.
struct PageView {
  std::vector<double> media, trim, rect, pattern;
};

inline PageView page_view(const corvel::testing::QpdfJson& json, std::size_t page) {
  const auto dict = json.object(json.pages()[page]);
  PageView v;
  v.media = json.numbers(json.at(dict, "/MediaBox"));
  v.trim = json.numbers(json.at(dict, "/TrimBox"));
  v.rect = json.numbers(json.at(json.at(dict, "/Annots")[0], "/Rect"));
  const auto patterns = json.at(json.at(dict, "/Resources"), "/Pattern");
  v.pattern = json.numbers(json.at(json.at(patterns, "/P1"), "/Matrix"));
  return v;
}

inline void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

inline constexpr int kBlack = 0;
inline constexpr int kWhite = 255;

}  // namespace ops::testing
