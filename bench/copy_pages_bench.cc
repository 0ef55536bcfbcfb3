// Copies every page of a PDF into a new document ("copy"), or imports every
// page as a Form XObject and places each alone on a sheet ("import"), and
// saves the result. Timed next to mutool merge and qpdf --empty --pages by
// bench/copy_pages_bench.sh.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cos/document/document.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"
#include "support/sheet_writer.h"

namespace {

int fail(const char* what, const corvel::Error& error) {
  std::fprintf(stderr, "%s: %s\n", what, error.render().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvel;
  if (argc != 4 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "import") != 0)) {
    std::fprintf(stderr, "usage: copy_pages_bench copy|import in.pdf out.pdf\n");
    return 2;
  }
  auto source = cos::Document::open(argv[2]);
  if (!source) return fail(argv[2], source.error());
  auto ids = pdf::get_all_pages(*source);
  if (!ids) return fail(argv[2], ids.error());
  Result<cos::Document> out = pdf::new_document(std::strcmp(argv[1], "copy") == 0 ? ids->size() : 0);
  if (!out) return fail("new document", out.error());
  if (std::strcmp(argv[1], "copy") == 0) {
    std::vector<std::int64_t> all(ids->size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int64_t>(i);
    auto copied = pdf::copy_pages(*out, *source, *ids, all, nullptr);
    if (!copied) return fail("copy", copied.error());
  } else {
    auto pages = pdf::import_pages_as_xobjects(*out, *source, nullptr);
    if (!pages) return fail("import", pages.error());
    auto placed = testing::write_sheets(*out, *pages);
    if (!placed) return fail("sheets", placed.error());
  }
  auto saved = out->save_as("\n", argv[3]);
  if (!saved) return fail(argv[3], saved.error());
  return 0;
}
