#pragma once
// Documents for the marks tests: pages that show their own number, with
// the boxes and rotation a test gives them, a first manifest for them,
// their content read back decoded, and the file saved for the outside
// readers (qpdf --check must find nothing wrong).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "pdf/pages/page_walk.h"
#include "manifest/manifest.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"
#include "support/tool_oracle.h"

namespace ops::testing {

using corvel::testing::fresh_dir;
using corvel::testing::quoted;
using corvel::testing::run_tool;

inline constexpr const char* kLetter = "/MediaBox [0 0 612 792]";

// A document whose page k (from 1) shows "Page k" and carries extras[k-1]
// in its dictionary (which must give the MediaBox), read from memory under
// the name `path`. The bodies of `objects` become objects 4, 5, ... (1 is
// the catalog, 2 the font, 3 the page-tree root).
inline corvel::cos::Document numbered_doc(const std::vector<std::string>& extras,
                                          const std::string& catalog_extra = "",
                                          const std::vector<std::string>& objects = {},
                                          const std::string& path = "generated.pdf",
                                          const std::string& trailer_extra = "") {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  for (const std::string& body : objects) file.add(body);
  std::vector<std::uint32_t> kids;
  for (std::size_t i = 0; i < extras.size(); ++i) kids.push_back(file.page(root, i + 1, extras[i]));
  file.pages_node(root, kids, std::to_string(extras.size()));
  const std::string bytes = file.finish(root, catalog_extra, trailer_extra);
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(bytes), path);
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(*doc);
}

inline corvel::cos::Document letter_pages(std::size_t n) {
  return numbered_doc(std::vector<std::string>(n, kLetter));
}

// One entry per page: the page itself as source, one block over `block`
// (width, height) at `at`.
inline std::vector<ManifestPage> manifest_of(std::size_t n, BlockSize block = {612, 792},
                                             BlockTrf at = {}) {
  std::vector<ManifestPage> pages;
  for (std::size_t i = 0; i < n; ++i) {
    ManifestPage page;
    page.page_number = static_cast<std::uint32_t>(i + 1);
    page.source_pages.push_back({"generated.pdf", static_cast<std::uint32_t>(i + 1)});
    page.cut_blocks.push_back({block, at});
    pages.push_back(page);
  }
  return pages;
}

inline corvel::cos::Id page_id(const corvel::cos::Document& doc, std::size_t index) {
  auto& d = const_cast<corvel::cos::Document&>(doc);
  auto ids = corvel::pdf::get_all_pages(d);
  EXPECT_TRUE(ids.has_value());
  return ids && index < ids->size() ? (*ids)[index] : corvel::cos::Id{};
}

inline corvel::cos::Dictionary page_dict(const corvel::cos::Document& doc, std::size_t index) {
  auto page = doc.get_object(page_id(doc, index));
  EXPECT_TRUE(page && page->as_dictionary());
  return page && page->as_dictionary() ? *page->as_dictionary() : corvel::cos::Dictionary();
}

// The decoded data of element `which` of the page's /Contents array
// (negative counts from the end).
inline std::string content_at(const corvel::cos::Document& doc, std::size_t page, int which) {
  const corvel::cos::Dictionary dict = page_dict(doc, page);
  const corvel::cos::Object* contents = dict.get("Contents");
  if (contents == nullptr) return "no /Contents";
  if (const auto id = contents->as_ref()) return corvel::testing::decoded(doc, *id);
  const corvel::cos::Array* array = contents->as_array();
  if (array == nullptr || array->empty()) return "no content array";
  const int n = static_cast<int>(array->size());
  const int at = which < 0 ? n + which : which;
  if (at < 0 || at >= n) return "no such content";
  const auto id = (*array)[static_cast<std::size_t>(at)].as_ref();
  return id ? corvel::testing::decoded(doc, *id) : "direct content";
}

// PDF syntax with the white space that carries no meaning taken out: a
// run of blanks and line ends is kept, as one blank, only between two
// tokens that would otherwise run together ("9 0 R", not "R /Die").
inline std::string syntax(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  auto is_delimiter = [](char c) {
    return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_space(text[i])) {
      out += text[i];
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_space(text[j])) ++j;
    if (!out.empty() && j < text.size() && !is_delimiter(out.back()) && !is_delimiter(text[j])) {
      out += ' ';
    }
    i = j - 1;
  }
  return out;
}

// An object in PDF syntax, as syntax() gives it.
inline std::string flat(const corvel::cos::Object& object) { return syntax(object.fmt_display()); }

// The value at a key path from the trailer, on one line; "null" when absent.
inline std::string at_path(const corvel::cos::Document& doc, corvel::cos::Path path) {
  auto value = corvel::cos::get_path<corvel::cos::Object>(doc, doc.trailer(), path);
  return value ? flat(*value) : value.error().render();
}

// Saves to a fresh folder as `name`.pdf, checked by qpdf, and returns the path.
inline std::filesystem::path save(corvel::cos::Document doc, const std::string& name) {
  return corvel::testing::save_checked(std::move(doc), "marks_" + name, name);
}

}  // namespace ops::testing
