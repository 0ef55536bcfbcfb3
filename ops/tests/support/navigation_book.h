#pragma once
// A generated book whose pages are named from everywhere a reader looks.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/page_tree_file.h"

namespace ops::testing {

using corvel::testing::PageTreeFile;

// A book of `n` pages (n < 10) named from everywhere a reader looks. Page
// k shows "Page <first + k>" and carries three links to page k % n + 1: an explicit
// destination, a name of the name tree ("d<t>") and a GoTo to a name of the
// catalog's /Dests ("o<t>"), each with /P on page k. Bookmark k and
// structure element k name page k; /OpenAction names page 2. Labels: "i"
// on page 1, then "A-1", "A-2"...
inline std::string navigation_book(int n, int first = 0) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> pages;
  for (int k = 0; k < n; ++k) pages.push_back(file.reserve());
  const auto page = [&](int k) {
    return PageTreeFile::ref(pages[static_cast<std::size_t>(k - 1)]);
  };
  std::string named = "(", old = "<<";
  const std::uint32_t outlines = file.reserve(), structure = file.reserve();
  std::vector<std::uint32_t> items, elements;
  for (int k = 1; k <= n; ++k) {
    const int t = k % n + 1;
    const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P " + page(k);
    const std::uint32_t explicit_link = file.add(link + " /Dest [" + page(t) + " /Fit] >>");
    const std::uint32_t named_link = file.add(link + " /Dest (d" + std::to_string(t) + ") >>");
    const std::uint32_t old_link =
        file.add(link + " /A << /S /GoTo /D /o" + std::to_string(t) + " >> >>");
    const std::string text =
        "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(first + k) + ") Tj ET";
    const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) +
                                           " >>\nstream\n" + text + "\nendstream");
    file.set(pages[static_cast<std::size_t>(k - 1)],
             "<< /Type /Page /Parent " + PageTreeFile::ref(root) + " /Contents " +
                 PageTreeFile::ref(content) + " /Resources << /Font << /F1 " +
                 PageTreeFile::ref(file.font()) + " >> >> /StructParents " + std::to_string(k) +
                 " /Annots [" + PageTreeFile::ref(explicit_link) + " " +
                 PageTreeFile::ref(named_link) + " " + PageTreeFile::ref(old_link) + "] >>");
    named +=
        (k == 1 ? "" : " (") + std::string("d") + std::to_string(k) + ") [" + page(k) + " /Fit]";
    old += " /o" + std::to_string(k) + " [" + page(k) + " /Fit]";
    items.push_back(file.reserve());
    elements.push_back(file.add("<< /Type /StructElem /S /P /P " + PageTreeFile::ref(structure) +
                                " /Pg " + page(k) + " >>"));
  }
  std::string kids;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Odd bookmarks name their page directly, even ones through a GoTo.
    const std::string dest = "[" + page(static_cast<int>(i) + 1) + " /Fit]";
    std::string body = "<< /Title (Chapter " + std::to_string(i + 1) + ") /Parent " +
                       PageTreeFile::ref(outlines) +
                       (i % 2 == 0 ? " /Dest " + dest : " /A << /S /GoTo /D " + dest + " >>");
    if (i > 0) body += " /Prev " + PageTreeFile::ref(items[i - 1]);
    if (i + 1 < items.size()) body += " /Next " + PageTreeFile::ref(items[i + 1]);
    file.set(items[i], body + " >>");
    kids += " " + PageTreeFile::ref(elements[i]);
  }
  file.set(outlines, "<< /Type /Outlines /First " + PageTreeFile::ref(items.front()) + " /Last " +
                         PageTreeFile::ref(items.back()) + " /Count " + std::to_string(n) + " >>");
  file.set(structure, "<< /Type /StructTreeRoot /K [" + kids + " ] >>");
  file.pages_node(root, pages, std::to_string(n), 0, "/MediaBox [0 0 300 500]");
  return file.finish(root, "/Names << /Dests << /Names [" + named + "] >> >> /Dests " + old +
                               " >> /Outlines " + PageTreeFile::ref(outlines) + " /OpenAction [" +
                               page(std::min(2, n)) + " /Fit] /StructTreeRoot " +
                               PageTreeFile::ref(structure) +
                               " /PageLabels << /Nums [0 << /S /r >> 1 << /S /D /P (A-) >>] >>");
}

}  // namespace ops::testing
