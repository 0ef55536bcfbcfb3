/*
 * Runs shuffle_pages on small books built in memory and checks what comes out twice: once in the
 * saved file, as outside tools read it, and once in the manifest that travels with the document. A
 * document is moved into the call, so a case that shuffles builds its own input. The call answers
 * with a result that holds either the new document or an error, which is why the tests assert
 * success before they save or look inside. Refusals are compared by their rendered text, so
 * rewording a message in the library breaks them.
 */
#include "page_list/shuffle.h"

#include <gtest/gtest.h>

#include "logging/log.h"
#include "support/geometry_pages.h"
#include "support/page_tree_file.h"
#include "support/qpdf_json.h"
#include "support/saved_doc.h"

namespace ops {
namespace {

using testing::book_doc;
using testing::labels;
using testing::page_texts;
using testing::save_checked;

TEST(Shuffle, PageOrderAsToolsReadIt) {
  const auto dir = corvel::testing::fresh_dir("shuffle_order");
  struct Case {
    const char* range;
    std::uint64_t pages;
    std::vector<std::string> want;
  };
  // A 0 in labels() stands for a blank page. It is expected for an "x", for a number outside the
  // book (5 of 3 pages, or 0) and for "even" in a one-page book, where no page matches. The empty
  // range keeps the whole book, and the bracketed pair takes one page from each list in turn: 1,
  // 4, 2, 5, 3, 6.
  for (const Case& c : {
           Case{"3, 1, 2", 3, labels({3, 1, 2})},
           Case{"1, 1", 1, labels({1, 1})},
           Case{"x, 1", 2, labels({0, 1})},
           Case{"1, 5, 2", 3, labels({1, 0, 2})},
           Case{"0, 2", 3, labels({0, 2})},
           Case{"even", 1, labels({0})},
           Case{"", 12, labels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
           Case{"last-1", 12, labels({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
           Case{"2*all", 3, labels({1, 2, 3, 1, 2, 3})},
           Case{"[1-3, 4-6]", 6, labels({1, 4, 2, 5, 3, 6})},
       }) {
    SCOPED_TRACE(c.range);
    auto shuffled = shuffle_pages(book_doc(c.pages), c.range);
    ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
    const auto path = save_checked(*shuffled, dir, "out.pdf");
    EXPECT_EQ(page_texts(path), c.want);
    // Blanks have manifest entries too, so the sizes must agree. This has to be an assertion,
    // because the loop below indexes the manifest by positions of the wanted list.
    ASSERT_EQ(shuffled->manifest.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const ManifestPage& page = shuffled->manifest[i];
      // The page number is the position in the output, while the source keeps the old number: for
      // "3, 1, 2" the first entry has page number 1 and source page 3.
      EXPECT_EQ(page.page_number, i + 1);
      // A blank page has no source, so its list must be tested before the first element is read.
      // The empty string then matches the label of a blank.
      const std::string source = page.source_pages.empty()
                                     ? ""
                                     : "Page " + std::to_string(page.source_pages[0].page_number);
      EXPECT_EQ(source, c.want[i]);
    }
  }
}

TEST(Shuffle, BlankPagesTakeTheFirstPageSize) {
  // The TrimBox belongs to the first page itself.
  corvel::testing::PageTreeFile file;
  // The pages name their parent, so the root's object number is reserved before the root itself is
  // written.
  const std::uint32_t root = file.reserve();
  const std::uint32_t first = file.page(root, 1, "/TrimBox [10 10 190 290]");
  const std::uint32_t second = file.page(root, 2);
  // The MediaBox stands on the root alone. The blank page therefore has to pick up an inherited
  // box as well as the first page's own TrimBox.
  file.pages_node(root, {first, second}, "2", 0, "/MediaBox [0 0 300 500]");
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(input.has_value());
  // Old page 1 is left out of this range, yet the blank still takes its size from it. The turn on
  // the "x" must not change that size.
  auto shuffled = shuffle_pages(std::move(*input), "x>, 2");
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
  const ManifestPage& blank = shuffled->manifest[0];
  EXPECT_TRUE(blank.source_pages.empty());
  // The block measures 190 - 10 = 180 by 290 - 10 = 280, and the matrix moves it to the TrimBox's
  // lower left corner at (10, 10).
  EXPECT_EQ(blank.cut_blocks, (std::vector<CutBlock>{{{180, 280}, {1, 0, 0, 1, 10, 10}}}));
  const auto dir = corvel::testing::fresh_dir("shuffle_blank");
  const auto path = save_checked(*shuffled, dir, "out.pdf");
  // The manifest gives the blank page's own MediaBox, as written.
  EXPECT_EQ(testing::pdfinfo_box(path, 1, "MediaBox"), (std::vector<double>{0, 0, 300, 500}));
  EXPECT_EQ(blank.media_box, (std::array<float, 4>{0, 0, 300, 500}));
  const std::string info = testing::pdfinfo_pages(path, 1, 2);
  EXPECT_NE(info.find("Page    1 size:  300 x 500 pts"), std::string::npos) << info;
  // A blank has no content to turn: the ">" leaves neither a /Rotate nor swapped sides behind.
  EXPECT_NE(info.find("Page    1 rot:   0"), std::string::npos) << info;
}

TEST(Shuffle, QuarterTurnsAddToTheInheritedRotation) {
  auto shuffled =
      shuffle_pages(book_doc(1, "r.pdf", "/MediaBox [0 0 300 500] /Rotate 270"), "1>, 1, 1^, 1<");
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
  const auto dir = corvel::testing::fresh_dir("shuffle_rotate");
  const auto path = save_checked(*shuffled, dir, "out.pdf");
  // Turns are added to the inherited 270 and taken modulo 360: ">" gives 360, so 0; no mark stays
  // at 270; "^" gives 450, so 90; "<" gives 180.
  EXPECT_EQ(testing::page_rotations(path, 4), (std::vector<int>{0, 270, 90, 180}));
  // The manifest stays in the page's unturned space.
  EXPECT_EQ(shuffled->manifest[0].cut_blocks, shuffled->manifest[1].cut_blocks);
}

TEST(Shuffle, CountThatLiesIsNotTrusted) {
  // /Count says 2 but the tree holds 4 pages: "last" is page 4.
  corvel::logging::CaptureSink log(corvel::logging::Level::Warn);
  // The last argument is the false /Count. The sink is already in place when the book is opened,
  // so a warning from the opening or from the shuffle satisfies the check below.
  auto shuffled = shuffle_pages(book_doc(4, "c.pdf", "/MediaBox [0 0 300 500]", "2"), "last-1");
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
  const auto dir = corvel::testing::fresh_dir("shuffle_count");
  EXPECT_EQ(page_texts(save_checked(*shuffled, dir, "out.pdf")), labels({4, 3, 2, 1}));
  EXPECT_FALSE(log.messages(corvel::logging::Level::Warn).empty());
}

TEST(Shuffle, Refusals) {
  auto locked = shuffle_pages(testing::encrypted_doc(2), "1");
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().render(), "encrypted");

  // A manifest shorter than the page list is reported, never read past.
  InputDoc short_manifest = book_doc(3);
  // One entry remains for three pages. The range asks for pages 1 and 3, but the error names page
  // 2, the first without an entry: the manifest is checked against the whole page list, not
  // against the pages asked for.
  short_manifest.manifest.resize(1);
  auto missing = shuffle_pages(std::move(short_manifest), "1, 3");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 2");

  auto bad_range = shuffle_pages(book_doc(3), "group 0: 1");
  ASSERT_FALSE(bad_range.has_value());
  // The message repeats the range and puts a caret below the fault. Six spaces bring it under the
  // 0 of "group 0", so the spacing is part of what is compared.
  EXPECT_EQ(bad_range.error().render(), "A group needs at least 1 page:\ngroup 0: 1\n      ^");

  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // A root without kids still opens as a document, so the refusal has to come from the shuffle.
  file.pages_node(root, {}, "0");
  auto empty = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(empty.has_value());
  auto none = shuffle_pages(std::move(*empty), "1");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().render(), "Found no pages in document");
}

// Two-billion-fold repetition is refused by its size before anything is
// built.
TEST(Shuffle, HugeRangesAreRefusedBeforeBuilding) {
  // The range would give 6,000,000,000 pages, a number that does not fit in 32 bits either, so a
  // count that wrapped could slip under the limit.
  auto huge = shuffle_pages(book_doc(3), "2000000000*all");
  ASSERT_FALSE(huge.has_value());
  EXPECT_NE(huge.error().render().find("more than 262144 pages"), std::string::npos);
}

TEST(Shuffle, AnnotationsNameThePageThatHoldsThem) {
  // A link on each page, its /P on its page; page 2 also carries one
  // written into its /Annots directly. Pages get new numbers; a page shown
  // twice shares its linked annotation, which names the first of them,
  // and has its own copy of the direct one.
  using corvel::testing::PageTreeFile;
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // A page lists its link and the link names its page, so both page numbers are reserved before
  // either object is written.
  const std::uint32_t page1 = file.reserve();
  const std::uint32_t page2 = file.reserve();
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P ";
  const std::uint32_t link1 = file.add(link + PageTreeFile::ref(page1) + " >>");
  const std::uint32_t link2 = file.add(link + PageTreeFile::ref(page2) + " >>");
  const std::string page = "<< /Type /Page /Parent " + PageTreeFile::ref(root) + " /Annots [";
  file.set(page1, page + PageTreeFile::ref(link1) + "] >>");
  file.set(page2, page + PageTreeFile::ref(link2) +
                      " << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /P " +
                      PageTreeFile::ref(page2) + " >>] >>");
  file.pages_node(root, {page1, page2}, "2", 0, "/MediaBox [0 0 300 500]");
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(input.has_value());
  auto shuffled = shuffle_pages(std::move(*input), "2, 1, 2");
  ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
  const auto dir = corvel::testing::fresh_dir("shuffle_annotation_owner");
  const auto path = save_checked(*shuffled, dir, "out.pdf");

  const corvel::testing::QpdfJson json(path);
  ASSERT_TRUE(json.ok());
  const std::vector<std::string> pages = json.pages();
  ASSERT_EQ(pages.size(), 3U);
  // These are the owners of the linked annotations. Old page 2 is shown first and third, and both
  // show the same object, so the third row expects the first page again.
  const std::vector<std::string> owners = {pages[0], pages[1], pages[0]};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json annots = json.at(json.object(pages[i]), "/Annots");
    ASSERT_TRUE(annots.is_array());
    // The qpdf JSON writes a reference as a string and a direct dictionary as an object, which
    // tells the two kinds apart. On the third page the reference must name the first page and the
    // direct copy the third.
    for (const nlohmann::json& annotation : annots) {
      // A direct annotation is the page's own copy.
      const bool shared = annotation.is_string();
      EXPECT_EQ(json.resolve(annotation)["/P"], shared ? owners[i] : pages[i]);
    }
  }
}

}  // namespace
}  // namespace ops
