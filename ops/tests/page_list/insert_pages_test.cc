/*
 * Inserts pages into generated PDFs and merges whole ones, then checks the order of pages, where
 * each came from, the form fields and the shape of the page tree. Each generated page shows a
 * number that tells its document and place, so the order can be read from the text of the saved
 * file rather than from the objects in memory. The target, or the list of files to merge, is moved
 * into the call, while the document to insert is passed as an lvalue. The result's manifest is
 * checked beside the saved file, because both must tell the same story.
 */
#include "page_list/insert_pages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cos/lookup/path.h"
#include "documents/page_copy.h"
#include "support/saved_doc.h"
#include "support/tree_shape.h"

namespace ops {
namespace {

using testing::book_doc;
using testing::labels;
using testing::page_texts;
using testing::read_tree_shape;
using testing::TreeShape;

// Target pages show 1 ..., inserted pages 101 ...
InputDoc source(std::uint64_t pages) {
  // The last argument is added to each page's number, so page 1 shows 101. The file name is the
  // one the manifest checks look for.
  return book_doc(pages, "insert.pdf", "/MediaBox [0 0 300 500]", "", 100);
}

// Values for one insertion. Pages count from 1, and 0 stands for the end of the target. The path
// is only a name here: the tests write no such file and hand the document over separately.
InsertPagesValues before(std::uint32_t page, bool repeat = false, std::uint32_t every = 1) {
  InsertPagesValues values;
  values.file_path = "insert.pdf";
  values.insert_before_page = page;
  values.repeat = repeat;
  values.repeat_page_num = every;
  return values;
}

// The manifest as "file:page" strings, taken from the first source of each page. at() throws on a
// page without a source, so the test fails instead of reading past the end.
std::vector<std::string> sources(const InputDoc& doc) {
  std::vector<std::string> out;
  for (const ManifestPage& page : doc.manifest) {
    out.push_back(page.source_pages.at(0).file_path + ":" +
                  std::to_string(page.source_pages.at(0).page_number));
  }
  return out;
}

std::vector<std::string> numbered(const std::vector<int>& numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back("Page " + std::to_string(n));
  return out;
}

TEST(InsertPages, PlacesAsToolsReadThem) {
  const auto dir = corvel::testing::fresh_dir("insert_places");
  struct Case {
    const char* name;
    std::uint64_t target_pages;
    InsertPagesValues values;
    std::vector<std::string> want;
  };
  // Repeating from page 3 every 2 pages puts the two inserted pages before 3, 5, 7 and 9 and once
  // more after 10: five times two, so 10 pages become 20. A start of 0 lies at the end already, so
  // there is nothing to repeat over.
  for (const Case& c : {
           Case{"before the first", 5, before(1), labels({101, 102, 1, 2, 3, 4, 5})},
           Case{"after the last", 5, before(6), labels({1, 2, 3, 4, 5, 101, 102})},
           Case{"far past the end", 5, before(4000000000u), labels({1, 2, 3, 4, 5, 101, 102})},
           Case{"0 appends", 5, before(0), labels({1, 2, 3, 4, 5, 101, 102})},
           // Pages 10 and 11 sit in different /Pages nodes.
           Case{"into the second node", 12, before(11),
                labels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 101, 102, 11, 12})},
           Case{"repeated every 2 pages", 10, before(3, true, 2),
                labels({1,   2,   101, 102, 3,   4,   101, 102, 5,   6,
                        101, 102, 7,   8,   101, 102, 9,   10,  101, 102})},
           Case{"repeat from 0 appends once", 4, before(0, true, 1),
                labels({1, 2, 3, 4, 101, 102})},
       }) {
    SCOPED_TRACE(c.name);
    InputDoc inserted = source(2);
    auto result = insert_pages(book_doc(c.target_pages, "target.pdf"), c.values, inserted, nullptr);
    ASSERT_TRUE(result.has_value()) << result.error().render();
    const auto path = testing::save_checked(*result, dir, "out.pdf");
    EXPECT_EQ(page_texts(path), c.want);
    ASSERT_EQ(result->manifest.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      // Page numbers in the manifest are those of the result, counted anew from 1, while
      // source_pages keeps the file each page came from.
      EXPECT_EQ(result->manifest[i].page_number, i + 1);
      const SourcePage& from = result->manifest[i].source_pages.at(0);
      // The targets have at most 12 pages, so their texts have at most 7 characters ("Page 12"),
      // and a longer one must be an inserted page.
      const bool inserted_page = c.want[i].size() > 7;  // "Page 101"
      EXPECT_EQ(from.file_path, inserted_page ? "insert.pdf" : "target.pdf");
    }
  }
}

TEST(InsertPages, RepeatPositions) {
  // The list names pages of the document after the first insertion, where the inserted ones stand
  // at 3 and 4 and the target's 3 to 10 have moved to 5 to 12. Each "3, 4" after the first is thus
  // a repeat. The second argument is the step and the third the number of inserted pages.
  EXPECT_EQ(insert_positions(3, 2, 2, 10),
            "1-4, 5, 6, 3, 4, 7, 8, 3, 4, 9, 10, 3, 4, 11, 12, 3, 4");
  // Started before page 1, the list ends with the target's last two pages, 11 and 12, and no
  // insertion follows them; the start at 3 above ends with one.
  EXPECT_EQ(insert_positions(1, 2, 2, 10),
            "1, 2, 3, 4, 1, 2, 5, 6, 1, 2, 7, 8, 1, 2, 9, 10, 1, 2, 11, 12");
  // A start past the end inserts once, so the 10 + 2 pages stay in plain order and collapse into
  // one range.
  EXPECT_EQ(insert_positions(11, 3, 2, 10), "1-12");
}

// Each case is refused with an error value, and where a file is at fault the message names that
// file, be it the target or the source.
TEST(InsertPages, Refusals) {
  struct Case {
    const char* name;
    InputDoc target;
    InputDoc source;
    InsertPagesValues values;
    std::string error;
  };
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // A page tree whose root has no kids and a count of 0: it opens as a document but has no page to
  // insert.
  file.pages_node(root, {}, "0");
  auto empty = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(empty.has_value());
  std::vector<Case> cases;
  cases.push_back({"repeat step 0", book_doc(3), source(1), before(1, true, 0),
                   "repeatPageNum must be at least 1 when repeat is on"});
  // One insertion before each of the 600 pages gives 600 + 600 x 600 = 360600 pages.
  cases.push_back({"repeat past the page list's budget", book_doc(600), source(600),
                   before(1, true, 1),
                   "InsertPages with repeat gives 360600 pages, more than the 262144 a page "
                   "list may hold"});
  cases.push_back({"encrypted target", testing::encrypted_doc(2), source(1), before(1),
                   "locked.pdf: encrypted"});
  cases.push_back({"encrypted source", book_doc(2), testing::encrypted_doc(1), before(1),
                   "locked.pdf: encrypted"});
  cases.push_back({"source without pages", book_doc(2), std::move(*empty), before(1),
                   "The document to insert, generated.pdf, has no pages"});
  // The loop variable is not const because the target is moved out of its case; each case can run
  // only once.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = insert_pages(std::move(c.target), c.values, c.source, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().render(), c.error);
  }
}

// A damaged tree whose pages name, as their /Parent, a node that the tree
// does not reach (found by fuzzing): the inserted pages go where the tree
// is read, not into that node, and the output holds every page its
// manifest lists.
TEST(InsertPages, PagesWhoseParentIsOutsideTheTree) {
  InputDoc target = book_doc(3, "target.pdf");
  // The ids are read while the tree is still sound, as the stray node below needs them for its
  // /Kids.
  auto ids = walked_page_ids(target.doc);
  ASSERT_TRUE(ids.has_value());
  // The stray node has the right /Type, /Kids and /Count, so seen from a page it looks like a
  // proper parent. Only the root gives it away, by not listing it.
  corvel::cos::Dictionary stray;
  stray.set("Type", corvel::cos::Object::name("Pages"));
  corvel::cos::Array kids;
  for (corvel::cos::Id id : *ids) kids.push(corvel::cos::Object(id));
  stray.set("Kids", corvel::cos::Object(std::move(kids)));
  stray.set("Count", corvel::cos::Object::number(3));
  const corvel::cos::Id stray_id = target.doc.add_object(corvel::cos::Object(std::move(stray)));
  for (corvel::cos::Id id : *ids) {
    corvel::cos::Object page = target.doc.get_object(id).value();
    page.as_dictionary()->set("Parent", corvel::cos::Object(stray_id));
    // The changed page is put back under its own id, so the real tree still reaches it through
    // /Kids; only its /Parent now points elsewhere.
    target.doc.set_object(id, std::move(page));
  }
  InputDoc inserted = source(2);
  auto result = insert_pages(std::move(target), before(2), inserted, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().render();
  const auto dir = corvel::testing::fresh_dir("insert_stray_parent");
  // Had the pages gone into the node that page 2 names as its parent, a reader starting at the
  // root would find 1, 2, 3 and miss 101 and 102.
  EXPECT_EQ(page_texts(testing::save_checked(*result, dir, "out.pdf")),
            labels({1, 101, 102, 2, 3}));
  EXPECT_EQ(result->manifest.size(), 5u);
}

TEST(InsertPages, TargetWithoutPagesTakesTheInsertedOnes) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.pages_node(root, {}, "0");
  auto empty = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(empty.has_value());
  InputDoc inserted = source(2);
  // An empty target is accepted, unlike an empty source. Page 1 is already past its end, so the
  // insertion amounts to an append.
  auto result = insert_pages(std::move(*empty), before(1), inserted, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().render();
  const auto dir = corvel::testing::fresh_dir("insert_empty");
  EXPECT_EQ(page_texts(testing::save_checked(*result, dir, "out.pdf")), labels({101, 102}));
}

// Only widgets are form fields, each reached through its topmost field and
// listed once; the target's own fields stay.
TEST(InsertPages, OnlyWidgetsJoinTheForm) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  // The field and its widgets refer to each other, so the field's number is reserved first and its
  // content set once the widgets have theirs.
  const std::uint32_t field = file.reserve();
  const std::uint32_t widget_a = file.add(
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent " + file.ref(field) + " >>");
  const std::uint32_t widget_b = file.add(
      "<< /Type /Annot /Subtype /Widget /Rect [0 20 10 30] /Parent " + file.ref(field) + " >>");
  file.set(field, "<< /FT /Btn /T (choice) /Kids [" + file.ref(widget_a) + " " +
                      file.ref(widget_b) + "] >>");
  const std::uint32_t link = file.add("<< /Type /Annot /Subtype /Link /Rect [0 40 10 50] >>");
  // The link stands between the two widgets, so their common field is met twice with something
  // else in between; a check against the previous entry alone would not be enough to list it once.
  const std::uint32_t page = file.page(
      root, 101,
      "/Annots [" + file.ref(widget_a) + " " + file.ref(link) + " " + file.ref(widget_b) + "]");
  file.pages_node(root, {page}, "1", 0, "/MediaBox [0 0 300 500]");
  auto with_form = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(with_form.has_value()) << with_form.error().render();

  auto result = insert_pages(book_doc(2), before(2), *with_form, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().render();
  auto fields = corvel::cos::get_path<corvel::cos::Array>(result->doc, result->doc.trailer(),
                                                          {"Root", "AcroForm", "Fields"});
  ASSERT_TRUE(fields.has_value()) << fields.error().render();
  // Two widgets lead up to one field and the link to none, which leaves a single entry.
  ASSERT_EQ(fields->size(), 1u);
  auto first_field = result->doc.get_object(*(*fields)[0].as_ref());
  ASSERT_TRUE(first_field.has_value());
  const corvel::cos::Object* name = first_field->as_dictionary()->get("T");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->fmt_display(), "(choice)");
  const auto dir = corvel::testing::fresh_dir("insert_form");
  EXPECT_EQ(page_texts(testing::save_checked(*result, dir, "out.pdf")), labels({1, 101, 2}));
}

TEST(Merge, AppendsInListOrder) {
  std::vector<InputDoc> docs;
  docs.push_back(book_doc(3, "a.pdf"));
  docs.push_back(book_doc(2, "b.pdf", "/MediaBox [0 0 300 500]", "", 100));
  docs.push_back(book_doc(1, "c.pdf", "/MediaBox [0 0 300 500]", "", 200));
  auto merged = merge(std::move(docs), nullptr);
  ASSERT_TRUE(merged.has_value()) << merged.error().render();
  // The merged document goes on from the first file and keeps its path.
  EXPECT_EQ(merged->doc.path(), "a.pdf");
  const auto dir = corvel::testing::fresh_dir("merge_order");
  EXPECT_EQ(page_texts(testing::save_checked(*merged, dir, "out.pdf")),
            labels({1, 2, 3, 101, 102, 201}));
  EXPECT_EQ(sources(*merged), (std::vector<std::string>{"a.pdf:1", "a.pdf:2", "a.pdf:3", "b.pdf:1",
                                                        "b.pdf:2", "c.pdf:1"}));

  std::vector<InputDoc> one;
  one.push_back(book_doc(2, "only.pdf"));
  auto single = merge(std::move(one), nullptr);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->manifest.size(), 2u);
  // A list of one file has nothing to append, so its document comes back without any change
  // recorded.
  EXPECT_FALSE(single->doc.is_modified());

  std::vector<InputDoc> locked;
  locked.push_back(book_doc(2));
  locked.push_back(testing::encrypted_doc(1));
  // The file named is the second, the one encrypted.
  auto refused = merge(std::move(locked), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "locked.pdf: encrypted");
}

// Each insertion lays the whole tree out anew, balanced at ten kids a
// node: a run of them leaves it as shallow as one would, the target's pages
// keep their numbers (what refers to them still does), and the nodes of
// each tree replaced are reused, not left behind.
TEST(InsertPages, ManyInsertionsKeepTheTreeShallow) {
  InputDoc doc = book_doc(5, "target.pdf");
  auto target_ids = walked_page_ids(doc.doc);
  ASSERT_TRUE(target_ids.has_value());
  std::vector<int> want = {1, 2, 3, 4, 5};
  // The places go round: the front, before page 2, the end (0) and before page 5, so new pages
  // land at both edges and inside the tree.
  const std::uint32_t places[] = {1, 2, 0, 5};
  for (int step = 0; step < 300; ++step) {
    const std::uint32_t place = places[step % 4];
    InputDoc inserted = book_doc(1, "insert.pdf", "/MediaBox [0 0 300 500]", "",
                                 static_cast<std::uint64_t>(1000 + step));
    auto result = insert_pages(std::move(doc), before(place), inserted, nullptr);
    ASSERT_TRUE(result.has_value()) << result.error().render();
    // Each result is the next step's target, so anything left behind by one insertion would pile
    // up over the 300.
    doc = std::move(*result);
    // The same rule as insert_pages, kept on a plain list: 0 means the end, other places count
    // from 1. Place 5 is index 4.
    const std::size_t at = place == 0 ? want.size() : std::min<std::size_t>(place - 1, want.size());
    // The inserted book numbers its page from 1000 + step, so its only page shows 1001 + step.
    want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), 1001 + step);
  }
  ASSERT_EQ(doc.manifest.size(), want.size());
  auto ids = walked_page_ids(doc.doc);
  ASSERT_TRUE(ids.has_value());
  std::vector<corvel::cos::Id> kept;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Inserted pages show 1001 or more, so numbers up to 5 pick out the target's own pages, which
    // must still have their first ids in the same order.
    if (want[i] <= 5) kept.push_back((*ids)[i]);
  }
  EXPECT_EQ(kept, *target_ids);
  // Per page: the page, its content and its font; then a node per ten.
  EXPECT_LT(doc.doc.cache().change_count(), 3 * want.size() + want.size() / 5);
  const auto dir = corvel::testing::fresh_dir("insert_many");
  const auto path = testing::save_checked(doc, dir, "out.pdf");
  EXPECT_EQ(page_texts(path), numbered(want));
  const TreeShape shape = read_tree_shape(path);
  EXPECT_EQ(shape.pages, want.size());
  // The pages count as a level of their own: 305 pages, 31 nodes, 4 nodes and the root.
  EXPECT_EQ(shape.levels, 4u);
  EXPECT_LE(shape.most_kids, 10u);
}

// Merging many files hangs none below another: the tree is grown once over
// every page copied, with the first file's tree whole in front, at its own
// height; the first file's pages are not touched.
TEST(Merge, ManyFilesGiveAShallowTree) {
  struct Case {
    const char* name;
    int files;
    std::uint64_t pages_each;
    std::size_t levels;
  };
  // At ten kids a node, 300 pages need 30, 3 and 1 nodes, which with the pages makes 4 levels;
  // 3000 pages need one level more.
  for (const Case& c : {Case{"one-page files", 300, 1, 4}, Case{"books", 30, 100, 5}}) {
    SCOPED_TRACE(c.name);
    std::vector<InputDoc> docs;
    std::vector<int> want;
    for (int f = 0; f < c.files; ++f) {
      // Page numbers run on from file to file: in the books case file 2 shows 201 to 300, so the
      // merged file must read as one unbroken count.
      const std::uint64_t first = static_cast<std::uint64_t>(f) * c.pages_each;
      docs.push_back(book_doc(c.pages_each, "f" + std::to_string(f) + ".pdf",
                              "/MediaBox [0 0 300 500]", "", first));
      for (std::uint64_t p = 1; p <= c.pages_each; ++p) want.push_back(static_cast<int>(first + p));
    }
    // Taken before the merge, which moves the documents away.
    auto first_ids = walked_page_ids(docs.front().doc);
    ASSERT_TRUE(first_ids.has_value());
    auto merged = merge(std::move(docs), nullptr);
    ASSERT_TRUE(merged.has_value()) << merged.error().render();
    // The first file's page objects are not rewritten, not even for a new /Parent, which holds
    // only as long as its tree is taken over whole.
    for (corvel::cos::Id id : *first_ids) EXPECT_FALSE(merged->doc.cache().is_changed(id.index));
    ASSERT_EQ(merged->manifest.size(), want.size());
    EXPECT_EQ(merged->manifest.back().page_number, want.size());
    EXPECT_EQ(merged->manifest.back().source_pages.at(0).file_path,
              "f" + std::to_string(c.files - 1) + ".pdf");
    const auto dir = corvel::testing::fresh_dir("merge_many");
    const auto path = testing::save_checked(*merged, dir, "out.pdf");
    EXPECT_EQ(page_texts(path), numbered(want));
    const TreeShape shape = read_tree_shape(path);
    EXPECT_EQ(shape.pages, want.size());
    EXPECT_EQ(shape.levels, c.levels);
    EXPECT_LE(shape.most_kids, 10u);
  }
}

// A first file whose tree is deeper than a grown tree of all the pages
// would be is laid out anew with the rest.
TEST(Merge, DeepFirstTreeIsLaidOutAnew) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::uint32_t node = root;
  std::uint32_t parent = 0;
  // Builds a chain of 600 nodes with one kid each. A kid's number is reserved before its parent is
  // written, since the parent names it, and only the root carries the /MediaBox.
  for (int level = 1; level < 600; ++level) {
    const std::uint32_t kid = file.reserve();
    file.pages_node(node, {kid}, "1", parent, level == 1 ? "/MediaBox [0 0 300 500]" : "");
    parent = node;
    node = kid;
  }
  // The last node of the chain holds the only page, which shows 1; the second file starts its
  // count after it, at 2.
  file.pages_node(node, {file.page(node, 1)}, "1", parent);
  auto deep = make_input_doc(corvel::testing::open_bytes(file.finish(root)));
  ASSERT_TRUE(deep.has_value()) << deep.error().render();
  std::vector<InputDoc> docs;
  docs.push_back(std::move(*deep));
  docs.push_back(book_doc(2, "b.pdf", "/MediaBox [0 0 300 500]", "", 1));
  auto merged = merge(std::move(docs), nullptr);
  ASSERT_TRUE(merged.has_value()) << merged.error().render();
  const auto dir = corvel::testing::fresh_dir("merge_deep_first");
  const auto path = testing::save_checked(*merged, dir, "out.pdf");
  EXPECT_EQ(page_texts(path), labels({1, 2, 3}));
  // The MediaBox the first page inherited from 600 levels up is its own.
  const std::string info = testing::pdfinfo_pages(path, 1, 1);
  EXPECT_NE(info.find("Page    1 MediaBox:      0.00     0.00   300.00   500.00"),
            std::string::npos)
      << info;
  const TreeShape shape = read_tree_shape(path);
  // Three pages fit under one root, so the result has just the root and the pages, and nothing of
  // the chain remains.
  EXPECT_EQ(shape.levels, 2u);
}

}  // namespace
}  // namespace ops
