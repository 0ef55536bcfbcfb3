// Pages imported as Form XObjects: the form's dictionary and data in each
// content case, the placed boxes, shared resources and metadata copied
// once, progress and failures, links that would drag the source's page
// tree along, and every page of the shared corpus placed alone on a sheet
// and compared with the source by its pixels.

#include "pdf/xobject/import_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/copy/copy_pages.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/small_document.h"
#include "support/saved_pdf.h"
#include "support/sheet_writer.h"
#include "support/tool_oracle.h"
#include "pdf/geometry/geometry_objects.h"
#include "support/test_paths.h"

namespace corvel::pdf {
namespace {

using testing::flat;

std::string rect(const Rectangle& r) { return flat(corvel::pdf::rectangle_object(r).fmt_display()); }

std::string form_dictionary(const cos::Document& doc, cos::Id id) {
  auto object = doc.get_object(id);
  if (!object || object->as_stream() == nullptr) return "not a stream";
  return flat(object->as_stream()->dictionary.fmt_display());
}

// One page per entry of `pages` (its dictionary's extra entries), object 10
// a Flate stream "A", 11 a plain stream "B", 12 a font, 13 metadata.
cos::Document pages_file(const std::vector<std::string>& pages, const std::string& catalog_extra = "",
                         const std::string& node_extra = "") {
  cos::testing::PdfBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += " " + std::to_string(20 + i) + " 0 R";
  b.object(1, "<< /Type /Catalog /Pages 3 0 R " + catalog_extra + " >>");
  b.object(3, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] " +
                  node_extra + " >>");
  b.stream(10, "/Filter /FlateDecode /DecodeParms << /Predictor 1 >> /Name /Extra",
           std::string("\x78\x9c\x73\x04\x00\x00\x42\x00\x42", 9));
  b.stream(11, "", "B");
  b.object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.stream(13, "/Type /Metadata /Subtype /XML", "<x/>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    b.object(static_cast<std::uint32_t>(20 + i), "<< /Type /Page /Parent 3 0 R " + pages[i] + " >>");
  }
  return cos::testing::opened(b);
}

TEST(ImportPages, FormsInEveryContentCase) {
  struct Case {
    std::string page;
    std::string dictionary;  // the form's, the target's numbers
    std::string data;
    std::string placed;
    std::string placed_trim;
  };
  for (const Case& c : {
           Case{"/MediaBox [0 0 200 100] /Contents 10 0 R /Group << /S /Transparency >>",
                "<</Type/XObject /Subtype/Form /BBox[0 0 200 100] /DecodeParms<</Predictor 1>> "
                "/Filter/FlateDecode /Length 9 /Resources null>>",
                "A", "[0 0 200 100]", "[0 0 200 100]"},
           Case{"/MediaBox [0 0 200 100] /Contents [10 0 R 11 0 R]",
                "<</Type/XObject /Subtype/Form /BBox[0 0 200 100] /Filter/FlateDecode /Length * "
                "/Resources null>>",
                "A\nB", "[0 0 200 100]", "[0 0 200 100]"},
           Case{"/MediaBox [0 0 200 100]",
                "<</Type/XObject /Subtype/Form /BBox[0 0 200 100] /Length 0 /Resources null>>",
                "", "[0 0 200 100]", "[0 0 200 100]"},
           Case{"/MediaBox [0 0 200 100] /Rotate 90 /Contents 11 0 R",
                "<</Type/XObject /Subtype/Form /BBox[0 0 200 100] /Length 1 /Matrix[0 -1 1 0 0 200] "
                "/Resources null>>",
                "B", "[0 0 100 200]", "[0 0 100 200]"},
           Case{"/MediaBox [50 50 250 150] /TrimBox [60 60 240 140] /Contents 11 0 R",
                "<</Type/XObject /Subtype/Form /BBox[50 50 250 150] /Length 1 /Matrix[1 0 0 1 -50 -50] "
                "/Resources null>>",
                "B", "[0 0 200 100]", "[10 10 190 90]"},
           Case{"/MediaBox [0 0 200 100] /CropBox [-10 -10 100 300] /TrimBox [1 2 3] /Contents 11 0 R",
                "<</Type/XObject /Subtype/Form /BBox[0 0 100 100] /Length 1 /Resources null>>",
                "B", "[0 0 100 100]", "[0 0 100 100]"},
       }) {
    SCOPED_TRACE(c.page);
    cos::Document source = pages_file({c.page});
    cos::Document target = cos::Document::new_document(1, 7);
    auto pages = import_pages_as_xobjects(target, source, nullptr);
    ASSERT_TRUE(pages.has_value()) << pages.error().render();
    ASSERT_EQ(pages->size(), 1u);
    const XObjectPage& page = (*pages)[0];
    std::string dictionary = form_dictionary(target, page.xobject);
    // The length of recompressed data is zlib's business.
    if (const auto at = c.dictionary.find("/Length *"); at != std::string::npos) {
      const auto length = dictionary.find("/Length ");
      const auto end = dictionary.find(' ', length + 8);
      dictionary.replace(length, end - length, "/Length *");
    }
    EXPECT_EQ(dictionary, c.dictionary);
    EXPECT_EQ(testing::decoded(target, page.xobject), c.data);
    EXPECT_EQ(rect(page.placed_box), c.placed);
    EXPECT_EQ(rect(page.placed_trim_box), c.placed_trim);
  }
}

TEST(ImportPages, SharedObjectsOnceMetadataAndProgress) {
  const std::string page = "/MediaBox [0 0 10 10] /Contents 11 0 R /Resources << /Font << /F1 12 0 R >> >>";
  cos::Document source = pages_file({page, page, page}, "/Metadata 13 0 R");
  cos::Document target = cos::Document::new_document(1, 7);
  std::vector<std::uint64_t> seen;
  auto pages = import_pages_as_xobjects(target, source, [&seen](std::uint64_t i) { seen.push_back(i); });
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2}));
  std::vector<std::string> fonts;
  std::vector<std::string> metadata;
  for (const XObjectPage& p : *pages) {
    auto form = target.get_object(p.xobject);
    const cos::Dictionary& d = form->as_stream()->dictionary;
    fonts.push_back(flat(d.get("Resources")->fmt_display()));
    metadata.push_back(flat(d.get("Metadata")->fmt_display()));
  }
  EXPECT_EQ(fonts[0], fonts[2]);
  EXPECT_EQ(metadata[0], metadata[2]);
  EXPECT_NE(metadata[0], "13 0 R");
  // Two imports copy everything twice.
  auto again = import_pages_as_xobjects(target, source, nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(form_dictionary(target, (*again)[0].xobject), form_dictionary(target, (*pages)[0].xobject));
  // A second page without a MediaBox stops the import after its progress.
  cos::Document broken = pages_file({page, "/Contents 11 0 R", page});
  seen.clear();
  auto failed = import_pages_as_xobjects(target, broken, [&seen](std::uint64_t i) { seen.push_back(i); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1}));
  // No pages: nothing but the document-level entries.
  cos::Document empty = pages_file({});
  auto none = import_pages_as_xobjects(target, empty, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// Resources written once into a /Pages node, or the same dictionary
// written into several pages, become one object that their forms share; a
// dictionary that no other page repeats stays in its form.
TEST(ImportPages, RepeatedResourcesBecomeOneObject) {
  const std::string content = "/MediaBox [0 0 10 10] /Contents 11 0 R ";
  const std::string same = content + "/Resources << /Font << /F1 12 0 R >> /ProcSet [/PDF /Text] >>";
  const std::string own = content + "/Resources << /Font << /F2 12 0 R >> >>";
  struct Case {
    std::vector<std::string> pages;
    std::string node_extra;
  };
  for (const Case& c : {Case{{same, own, same}, ""},
                        Case{{content, own, content},
                             "/Resources << /Font << /F1 12 0 R >> /ProcSet [/PDF /Text] >>"}}) {
    SCOPED_TRACE(c.node_extra);
    cos::Document source = pages_file(c.pages, "", c.node_extra);
    cos::Document target = cos::Document::new_document(1, 7);
    auto pages = import_pages_as_xobjects(target, source, nullptr);
    ASSERT_TRUE(pages.has_value()) << pages.error().render();
    std::vector<cos::Object> resources;
    for (const XObjectPage& p : *pages) {
      resources.push_back(*target.get_object(p.xobject)->as_stream()->dictionary.get("Resources"));
    }
    ASSERT_TRUE(resources[0].as_ref().has_value()) << flat(resources[0].fmt_display());
    EXPECT_EQ(resources[0], resources[2]);
    const cos::Object shared = target.get_object(*resources[0].as_ref()).value();
    const cos::Dictionary* kept = resources[1].as_dictionary();
    ASSERT_NE(kept, nullptr);
    // Both name the one copy of the font.
    EXPECT_EQ(flat(shared.fmt_display()),
              "<</Font<</F1 " + flat(kept->get("Font")->as_dictionary()->get("F2")->fmt_display()) +
                  ">> /ProcSet[/PDF/Text]>>");
  }
}

TEST(ImportPages, AnnotationsKeepOrderLoseP) {
  cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 3 0 R /AcroForm << /Fields [5 0 R] >> >>");
  b.object(3, "<< /Type /Pages /Count 2 /Kids [4 0 R 7 0 R] >>");
  b.object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /Annots [5 0 R 6 0 R] >>");
  b.object(5, "<< /Type /Annot /Subtype /Widget /Rect [1 1 2 2] /P 4 0 R /FT /Tx >>");
  b.object(6, "<< /Type /Annot /Subtype /Link /Rect [3 3 4 4] /P 4 0 R /Dest [7 0 R /Fit] >>");
  b.object(7, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>");
  cos::Document source = cos::testing::opened(b);
  cos::Document target = cos::Document::new_document(1, 7);
  auto pages = import_pages_as_xobjects(target, source, nullptr);
  ASSERT_TRUE(pages.has_value());
  const auto& annotations = (*pages)[0].annotations;
  ASSERT_EQ(annotations.size(), 2u);
  EXPECT_TRUE(annotations[0].is_field);
  EXPECT_FALSE(annotations[1].is_field);
  EXPECT_EQ(rect(*annotations[1].rect), "[3 3 4 4]");
  EXPECT_FALSE(annotations[0].dictionary.contains("P"));
  // The link's page reads as null in the target: no page object was copied.
  const cos::Id dest = *annotations[1].dictionary.get("Dest")->as_array()->items()[0].as_ref();
  EXPECT_TRUE(target.get_object(dest)->is_null());
  auto copies = clone_xobject_pages(*pages);
  EXPECT_EQ(copies[0].annotations[1].dictionary, annotations[1].dictionary);
}

// The corpus folder's PDF files by name, listed without opening them (the
// list is made whenever the tests are listed); one empty name when the
// folder is absent, which the tests skip.
std::vector<std::string> corpus_file_names() {
  std::vector<std::string> names;
  const std::filesystem::path dir =
      std::filesystem::path(corvel::testing::shared_dir()) / "corpus" / "qpdf";
  std::error_code failed;
  if (std::filesystem::is_directory(dir, failed)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir, failed)) {
      if (entry.path().extension() == ".pdf") names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.emplace_back();
  return names;
}

// A test name for a file name: letters and digits kept, anything else an
// underscore, and the position in the list after it, which keeps names that
// differ only in punctuation apart.
std::string corpus_test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(info.index);
}

std::size_t differing_bytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) ++n;
  }
  return n;
}

// The lowest resolution at which a page placed a point off, turned or
// swapped for another still changes pixels: a point is a quarter pixel.
// Boxes at whole points keep the placed page on the source's pixel grid.
// scripts/corpus_pages_sweep.sh renders at full resolution through
// TAVELKIN_CORPUS_PAGES_DPI.
int corpus_dpi() {
  const char* set = std::getenv("TAVELKIN_CORPUS_PAGES_DPI");
  const int dpi = set != nullptr ? std::atoi(set) : 0;
  return dpi > 0 ? dpi : 18;
}

// A folder of its own for the running test (copied and imported runs of
// one file go side by side).
std::filesystem::path own_dir() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return testing::fresh_dir("corpus_pages_" + name);
}

// Each clean corpus file copied or imported page by page: the result must
// be clean for qpdf and look like the source, page by page. One test per
// file, so that ctest runs them side by side.
class CorpusPages : public ::testing::TestWithParam<std::string> {
 protected:
  void check(bool import) {
    if (GetParam().empty()) {
      GTEST_SKIP() << "no corpus in " << corvel::testing::shared_dir()
                   << "/corpus/qpdf (TAVELKIN_SHARED_DIR)";
    }
    const std::filesystem::path file =
        std::filesystem::path(corvel::testing::shared_dir()) / "corpus" / "qpdf" / GetParam();
    // Files that qpdf reads with a warning are the reader's tests.
    if (testing::qpdf_check(file).status != 0) GTEST_SKIP() << "qpdf warns about " << file;
    auto opened = cos::Document::open(file);
    ASSERT_TRUE(opened.has_value());
    cos::Document& source = *opened;
    if (source.is_encrypted()) GTEST_SKIP() << "encrypted";
    auto ids = get_all_pages(source);
    ASSERT_TRUE(ids.has_value()) << ids.error().render();
    if (ids->empty()) GTEST_SKIP() << "no pages";
    cos::Document out = cos::Document::new_document(1, 7);
    if (import) {
      auto made = new_document(0);
      ASSERT_TRUE(made.has_value());
      out = std::move(*made);
      auto pages = import_pages_as_xobjects(out, source, nullptr);
      // Pages without a MediaBox have no size to be placed at.
      if (file.filename() == "page-no-content.pdf") {
        ASSERT_FALSE(pages.has_value());
        EXPECT_EQ(pages.error().render(),
                  "page 2: /MediaBox: Type mismatch. Expected Rectangle, found null.");
        return;
      }
      ASSERT_TRUE(pages.has_value()) << pages.error().render();
      ASSERT_TRUE(testing::write_sheets(out, *pages).has_value());
    } else {
      auto made = new_document(ids->size());
      ASSERT_TRUE(made.has_value());
      out = std::move(*made);
      std::vector<std::int64_t> all;
      for (std::size_t i = 0; i < ids->size(); ++i) all.push_back(static_cast<std::int64_t>(i));
      ASSERT_TRUE(copy_pages(out, source, *ids, all, nullptr).has_value());
    }
    auto bytes = cos::Document::serialize(std::move(out));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().render();
    const auto path = own_dir() / file.filename();
    testing::write_file(path, *bytes);
    const auto check = testing::qpdf_check(path);
    EXPECT_EQ(check.status, 0) << check.output;
    // Form fields belong to the document: pages copied without its
    // /AcroForm show their widgets' stored appearances, where a reader
    // draws a field's value from the form. The steps that copy whole
    // documents carry the fields themselves.
    if (source.get_object(*source.trailer().get("Root")->as_ref())->as_dictionary()->contains("AcroForm")) {
      return;
    }
    // A placed page covers the source's visible box.
    const int dpi = corpus_dpi();
    const auto want = testing::page_pixels(file, dpi, import);
    const auto got = testing::page_pixels(path, dpi);
    ASSERT_EQ(want.size(), got.size());
    const auto want_text = import ? std::vector<std::string>() : testing::page_texts(file);
    const auto got_text = import ? std::vector<std::string>() : testing::page_texts(path);
    EXPECT_EQ(got_text, want_text);
    for (std::size_t p = 0; p < got.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      EXPECT_EQ(differing_bytes(got[p], want[p]), 0u);
    }
  }
};

TEST_P(CorpusPages, LookTheSameCopied) { check(false); }
TEST_P(CorpusPages, LookTheSameImported) { check(true); }
INSTANTIATE_TEST_SUITE_P(ImportPages, CorpusPages, ::testing::ValuesIn(corpus_file_names()),
                         corpus_test_name);

// A book whose pages link to each other, imported and placed: no page of
// the source comes along, and the output stays the size of the input.
TEST(ImportPages, LinkedBookKeepsItsSize) {
  constexpr int kPages = 60;
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < kPages; ++i) pages.push_back(file.reserve());
  for (int i = 0; i < kPages; ++i) {
    const std::string text = "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    const std::uint32_t link = file.add("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [10 10 20 20] /P " +
                                        file.ref(pages[static_cast<std::size_t>(i)]) + " /Dest [" +
                                        file.ref(pages[static_cast<std::size_t>((i + 1) % kPages)]) + " /Fit] >>");
    file.set(pages[static_cast<std::size_t>(i)],
             "<< /Type /Page /Parent " + file.ref(root) + " /MediaBox [0 0 300 500] /Contents " + file.ref(content) +
                 " /Resources << /Font << /F1 " + file.ref(file.font()) + " >> >> /Annots [" + file.ref(link) + "] >>");
  }
  file.pages_node(root, pages, std::to_string(kPages));
  const std::string input = file.finish(root);
  cos::Document source = testing::open_bytes(input);
  auto made = new_document(0);
  ASSERT_TRUE(made.has_value());
  auto placed = import_pages_as_xobjects(*made, source, nullptr);
  ASSERT_TRUE(placed.has_value());
  ASSERT_TRUE(testing::write_sheets(*made, *placed).has_value());
  auto bytes = cos::Document::serialize(std::move(*made));
  ASSERT_TRUE(bytes.has_value());
  const auto path = testing::fresh_dir("linked_import") / "book.pdf";
  testing::write_file(path, *bytes);
  EXPECT_EQ(testing::qpdf_check(path).status, 0);
  EXPECT_EQ(testing::page_object_count(path), kPages);
  EXPECT_LE(static_cast<double>(bytes->size()), 1.1 * static_cast<double>(input.size()));
}


}  // namespace
}  // namespace corvel::pdf
