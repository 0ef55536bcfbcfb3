/*
 * Cuts generated books into parts with split_document and checks the parts' names, pages,
 * manifests and form fields. Splitting and naming are two steps: split_document yields the parts
 * in page order, and split_part_names then works on that same list, so the tests call it before
 * they compare names. Parts are documents of their own, which are saved and read back separately.
 * A book without pages is a success with an empty list, unlike the inputs under Refusals, which
 * give an error.
 */
#include "page_list/split.h"

#include <gtest/gtest.h>

#include "logging/log.h"
#include "support/field_links_file.h"
#include "support/form_file.h"
#include "support/saved_doc.h"

namespace ops {
namespace {

using testing::book_doc;
using testing::labels;
using testing::page_texts;

// Reads the path stored in each part. The naming step's own result is checked just for success, so
// this is how the tests see the names it gave.
std::vector<std::string> names(const std::vector<InputDoc>& parts) {
  std::vector<std::string> out;
  for (const InputDoc& part : parts) out.push_back(part.doc.path().string());
  return out;
}

TEST(Split, PartsInPageOrderWithTheirOwnNames) {
  const auto dir = corvel::testing::fresh_dir("split_parts");
  auto parts = split_document(book_doc(10, "jobs/cards.pdf"), 3, nullptr);
  ASSERT_TRUE(parts.has_value()) << parts.error().render();
  ASSERT_TRUE(split_part_names("jobs/cards.pdf", *parts).has_value());
  // Page numbers are padded to the width of the largest one, here the two digits of 10, so the
  // names sort in page order. The last part holds the one page left over and still gets a full
  // range, "10-10". The folder stays in front.
  EXPECT_EQ(names(*parts),
            (std::vector<std::string>{"jobs/cards-01-03.pdf", "jobs/cards-04-06.pdf",
                                      "jobs/cards-07-09.pdf", "jobs/cards-10-10.pdf"}));
  const std::vector<std::vector<std::string>> want = {labels({1, 2, 3}), labels({4, 5, 6}),
                                                      labels({7, 8, 9}), labels({10})};
  for (std::size_t i = 0; i < parts->size(); ++i) {
    SCOPED_TRACE(i);
    InputDoc& part = (*parts)[i];
    const auto path = testing::save_checked(part, dir, "part" + std::to_string(i) + ".pdf");
    EXPECT_EQ(page_texts(path), want[i]);
    // The entries keep the page numbers they had in the input.
    for (std::size_t k = 0; k < part.manifest.size(); ++k) {
      // Part 1 starts at 1 * 3 + 0 + 1 = page 4. This differs from a shuffle, whose manifest is
      // numbered anew from 1.
      EXPECT_EQ(part.manifest[k].page_number, i * 3 + k + 1);
    }
  }
}

TEST(Split, NamesOfParts) {
  struct Case {
    std::string input;
    std::uint64_t pages;
    std::int32_t chunk;
    std::vector<std::string> want;
  };
  // Nine pages need no padding, while ten do. A name without an extension gets its range at the
  // end. A chunk larger than the book gives one part, which keeps the input's name unchanged, with
  // no range added.
  for (const Case& c : {
           Case{"cards.pdf", 9, 3, {"cards-1-3.pdf", "cards-4-6.pdf", "cards-7-9.pdf"}},
           Case{"cards.pdf", 10, 5, {"cards-01-05.pdf", "cards-06-10.pdf"}},
           Case{"jobs/cards", 4, 2, {"jobs/cards-1-2", "jobs/cards-3-4"}},
           Case{"a.b.pdf", 4, 10, {"a.b.pdf"}},
       }) {
    SCOPED_TRACE(c.input);
    auto parts = split_document(book_doc(c.pages, c.input), c.chunk, nullptr);
    ASSERT_TRUE(parts.has_value()) << parts.error().render();
    ASSERT_TRUE(split_part_names(c.input, *parts).has_value());
    EXPECT_EQ(names(*parts), c.want);
  }
}

TEST(Split, Refusals) {
  // The cases run from 0, the nearest value below the limit, to the lowest a 32-bit integer holds,
  // which has no positive counterpart and would overflow if negated.
  for (std::int32_t chunk : {0, -1, INT32_MIN}) {
    auto parts = split_document(book_doc(4), chunk, nullptr);
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(parts.error().render(), "chunkSize must be at least 1");
  }
  auto locked = split_document(testing::encrypted_doc(2), 1, nullptr);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().render(), "encrypted");

  InputDoc short_manifest = book_doc(4);
  short_manifest.manifest.resize(3);
  auto missing = split_document(std::move(short_manifest), 2, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "No manifest for page 3");
}

TEST(Split, PagesTheTreeHoldsNotTheCount) {
  // /Count claims 100 pages of a 5-page book: two parts, not fifty.
  corvel::logging::CaptureSink log(corvel::logging::Level::Warn);
  auto parts = split_document(book_doc(5, "c.pdf", "/MediaBox [0 0 300 500]", "100"), 2, nullptr);
  ASSERT_TRUE(parts.has_value()) << parts.error().render();
  // The five pages really held fall into parts of 2, 2 and 1.
  EXPECT_EQ(parts->size(), 3u);
  EXPECT_FALSE(log.messages(corvel::logging::Level::Warn).empty());
}

TEST(Split, DocumentWithoutPagesGivesNoPart) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.pages_node(root, {}, "0");
  auto empty = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(empty.has_value());
  // The sink is set up after the opening, so the message looked for below comes from the split and
  // not from reading the empty tree.
  corvel::logging::CaptureSink log(corvel::logging::Level::Warn);
  auto parts = split_document(std::move(*empty), 2, nullptr);
  // An empty book is no error here, although a shuffle refuses it. A caller must be ready for a
  // list without a first element.
  ASSERT_TRUE(parts.has_value());
  EXPECT_TRUE(parts->empty());
  EXPECT_TRUE(log.contains(corvel::logging::Level::Warn,
                           "generated.pdf has no pages, so splitting it gives no part"));
}

// A part is no form of its own, but viewers draw a field's value only for
// a field its form reaches: the widgets of the part's pages keep theirs.
TEST(Split, PartsKeepTheFieldsOfTheirPages) {
  auto input = make_input_doc(corvel::testing::open_bytes(testing::form_file(1)));
  ASSERT_TRUE(input.has_value());
  // A chunk of 1 makes every page its own part, so the two parts can be compared as the page
  // without fields and the page with them.
  auto parts = split_document(std::move(*input), 1, nullptr);
  ASSERT_TRUE(parts.has_value()) << parts.error().render();
  ASSERT_EQ(parts->size(), 2u);
  const auto dir = corvel::testing::fresh_dir("split_fields");
  const auto plain = testing::save_checked((*parts)[0], dir, "plain.pdf");
  const auto form = testing::save_checked((*parts)[1], dir, "form.pdf");
  EXPECT_EQ(testing::qpdf_warnings(form), "");
  const testing::FormWidgets widgets = testing::form_widgets(form);
  EXPECT_TRUE(widgets.need_appearances);
  // The numbers count widgets by field name, so "r" has two on this page. Comparing the whole map
  // also catches a field that is lost, renamed or wrongly carried along.
  EXPECT_EQ(widgets.by_name, (std::map<std::string, int>{{"g", 1}, {"r", 2}, {"t", 1}}));
  EXPECT_TRUE(testing::form_widgets(plain).by_name.empty());
}

// A widget hangs below its field by /Parent, by the field's /Kids or by
// both: each part keeps the fields of its own widgets, with their names and
// values, as proper pairs that qpdf reads without a word.
TEST(Split, PartsKeepTheFieldsTheirWidgetsHangBelow) {
  const auto dir = corvel::testing::fresh_dir("split_field_links");
  for (const testing::FieldLinkCase& c : testing::field_link_cases()) {
    SCOPED_TRACE(c.name);
    auto input = make_input_doc(corvel::testing::open_bytes(c.bytes));
    ASSERT_TRUE(input.has_value());
    auto parts = split_document(std::move(*input), 1, nullptr);
    ASSERT_TRUE(parts.has_value()) << parts.error().render();
    ASSERT_EQ(parts->size(), 2u);
    // The case's name goes into the file names, so one case does not overwrite the output of
    // another in the shared folder.
    const auto first = testing::save_checked((*parts)[0], dir, c.name + "-1.pdf");
    const auto second = testing::save_checked((*parts)[1], dir, c.name + "-2.pdf");
    // Each part is held against the fields of its own page, so a field that leaks into the other
    // part fails as surely as one that is lost.
    EXPECT_EQ(testing::listed_fields(first), c.page1);
    EXPECT_EQ(testing::listed_fields(second), c.page2);
    EXPECT_EQ(testing::qpdf_warnings(first), "");
    EXPECT_EQ(testing::qpdf_warnings(second), "");
  }
}

}  // namespace
}  // namespace ops
