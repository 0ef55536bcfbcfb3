#pragma once
// Builds PDF files with page trees of any shape in memory, each page
// showing its own number, so that page order can be checked by outside
// tools. Object numbers are handed out first and the bodies filled in
// later, so that kids and /Parent can refer to each other.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace corvel::testing {

class PageTreeFile {
 public:
  PageTreeFile() {
    catalog_ = reserve();
    font_ = reserve();
    set(font_, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  }

  std::uint32_t reserve() { return next_++; }
  void set(std::uint32_t n, std::string body) { bodies_[n] = std::move(body); }
  std::uint32_t add(std::string body) {
    const std::uint32_t n = reserve();
    set(n, std::move(body));
    return n;
  }

  // A page under `parent` that shows "Page <label>"; `extra` goes into its
  // dictionary (boxes, /Rotate).
  std::uint32_t page(std::uint32_t parent, std::uint64_t label, std::string extra = "") {
    const std::string text = "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(label) + ") Tj ET";
    const std::uint32_t content = add("<< /Length " + std::to_string(text.size()) +
                                      " >>\nstream\n" + text + "\nendstream");
    return add("<< /Type /Page /Parent " + ref(parent) + " /Contents " + ref(content) +
               " /Resources << /Font << /F1 " + ref(font_) + " >> >> " + extra + " >>");
  }

  // A /Pages node; /Count is given as text so that tests can make it lie.
  void pages_node(std::uint32_t n, const std::vector<std::uint32_t>& kids, std::string count,
                  std::uint32_t parent = 0, std::string extra = "") {
    std::string body = "<< /Type /Pages /Count " + count + " /Kids [";
    for (std::uint32_t kid : kids) body += " " + ref(kid);
    body += " ]";
    if (parent != 0) body += " /Parent " + ref(parent);
    set(n, body + " " + extra + " >>");
  }

  // A balanced subtree of `pages` pages labelled from `first` + 1, `fanout`
  // kids per node, `levels` levels of /Pages nodes (1: pages under `node`).
  // `count` replaces the node's true /Count when given.
  void balanced(std::uint32_t node, std::uint32_t parent, std::uint64_t first, std::uint64_t pages,
                std::uint64_t fanout, int levels, std::string extra = "", std::string count = "") {
    std::vector<std::uint32_t> kids;
    if (levels <= 1) {
      for (std::uint64_t i = 0; i < pages; ++i) kids.push_back(page(node, first + i + 1));
    } else {
      std::uint64_t per_kid = 1;
      for (int l = 1; l < levels; ++l) per_kid *= fanout;
      for (std::uint64_t start = 0; start < pages; start += per_kid) {
        const std::uint32_t kid = reserve();
        const std::uint64_t n = std::min(per_kid, pages - start);
        balanced(kid, node, first + start, n, fanout, levels - 1);
        kids.push_back(kid);
      }
    }
    pages_node(node, kids, count.empty() ? std::to_string(pages) : count, parent, extra);
  }

  // The whole file with the catalog pointing at `root`.
  // `catalog_extra` and `trailer_extra` go into those dictionaries.
  std::string finish(std::uint32_t root, const std::string& catalog_extra = "",
                     const std::string& trailer_extra = "") {
    set(catalog_, "<< /Type /Catalog /Pages " + ref(root) + " " + catalog_extra + " >>");
    cos::testing::PdfBuilder builder;
    for (const auto& [n, body] : bodies_) builder.object(n, body);
    const std::uint64_t xref = builder.xref_table();
    builder.trailer("<< /Size " + std::to_string(next_) + " /Root " + ref(catalog_) + " " +
                        trailer_extra + " >>",
                    xref);
    return builder.data();
  }

  static std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }
  std::uint32_t font() const { return font_; }

 private:
  std::uint32_t next_ = 1;
  std::uint32_t catalog_ = 0;
  std::uint32_t font_ = 0;
  std::map<std::uint32_t, std::string> bodies_;
};

// A document read from bytes held in memory.
inline cos::Document open_bytes(const std::string& bytes) {
  auto doc = cos::Document::from_reader(std::make_unique<cos::MemoryReadWriteSeek>(bytes),
                                        "generated.pdf");
  if (!doc) {
    std::fprintf(stderr, "generated file unreadable: %s\n", doc.error().render().c_str());
    std::abort();
  }
  return std::move(*doc);
}

// An object's display on one line: entries separated by a blank.
inline std::string flat(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace corvel::testing
