// Walks every page of the files named and reads every page's boxes, then
// takes every page with its ancestor stack at once (as get_pages hands them
// to the steps); prints the page count and the time taken per file. Timed next
// to qpdf --show-pages by bench/page_walk_bench.sh.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cos/document/document.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto doc = corvel::cos::Document::open(argv[i]);
    if (!doc) {
      std::fprintf(stderr, "%s: %s\n", argv[i], doc.error().render().c_str());
      return 1;
    }
    auto boxes = corvel::pdf::get_all_page_boxes(*doc);
    if (!boxes) {
      std::fprintf(stderr, "%s: %s\n", argv[i], boxes.error().render().c_str());
      return 1;
    }
    std::vector<std::uint64_t> all(boxes->size());
    for (std::size_t p = 0; p < all.size(); ++p) all[p] = p;
    auto entries = corvel::pdf::get_pages(*doc, std::move(all));
    if (!entries || entries->size() != boxes->size()) {
      std::fprintf(stderr, "%s: the pages differ from the boxes\n", argv[i]);
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%s: %zu pages in %.1f ms\n", argv[i], boxes->size(), took.count());
  }
  return 0;
}
