// The page walk: order against qpdf on generated trees of many shapes,
// the refusals of broken trees, and lying counts.

#include "pdf/pages/page_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "pdf/pages/page_fault.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/small_document.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using testing::open_bytes;

using testing::PageTreeFile;

std::vector<std::uint32_t> walked_numbers(cos::Document& doc) {
  auto ids = get_all_pages(doc);
  EXPECT_TRUE(ids.has_value()) << ids.error().render();
  std::vector<std::uint32_t> numbers;
  if (ids) {
    for (cos::Id id : *ids) numbers.push_back(id.index);
  }
  return numbers;
}

std::string balanced_file(std::uint64_t pages, std::uint64_t fanout, int levels) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.balanced(root, 0, 0, pages, fanout, levels);
  return file.finish(root);
}

// A root over three subtrees of 2, 1 and 3 pages, with a root /Count and
// the last kid given by the caller.
std::string three_kids_file(std::string root_count, std::string last_kid_count,
                            bool break_last = false) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t a = file.reserve();
  const std::uint32_t b = file.reserve();
  const std::uint32_t c = file.reserve();
  file.balanced(a, root, 0, 2, 10, 1);
  file.balanced(b, root, 2, 1, 10, 1);
  if (break_last) {
    file.set(c, "(not a page tree node)");
  } else {
    file.balanced(c, root, 3, 3, 10, 1, "", last_kid_count);
  }
  file.pages_node(root, {a, b, c}, root_count);
  return file.finish(root);
}

TEST(PageWalk, OrderAgreesWithQpdf) {
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t pages;
  };
  const std::vector<Case> cases = {
      {"flat_2000", balanced_file(2000, 2000, 1), 2000},
      {"nested_4", balanced_file(300, 5, 4), 300},
      {"nested_5", balanced_file(250, 4, 5), 250},
      {"nested_6", balanced_file(200, 3, 6), 200},
      {"count_1e20", three_kids_file("1e20", "3"), 6},
      {"count_above_leaves", three_kids_file("9", "5"), 6},
  };
  const auto dir = testing::fresh_dir("page_walk_order");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / (c.name + ".pdf");
    testing::write_file(path, c.bytes);
    cos::Document doc = open_bytes(c.bytes);
    const auto ours = walked_numbers(doc);
    EXPECT_EQ(ours.size(), c.pages);
    EXPECT_EQ(ours, testing::qpdf_page_numbers(path));
  }
}

TEST(PageWalk, HugeCountEndsWithTheTree) {
  // Nothing may be sized by the declared count: the walk of three pages
  // under /Count 1e20 ends as fast as any three-page walk.
  cos::Document doc = open_bytes(three_kids_file("1e20", "3"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(walked_numbers(doc).size(), 6u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  auto count = page_count(doc);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, UINT64_MAX);
}

TEST(PageWalk, BrokenKidAfterTheLastWantedPageIsNeverRead) {
  // The root says 3 pages: the broken third kid is skipped by the count.
  const std::string bytes = three_kids_file("3", "3", /*break_last=*/true);
  cos::Document doc = open_bytes(bytes);
  EXPECT_EQ(walked_numbers(doc).size(), 3u);
  const auto path = testing::fresh_dir("page_walk_broken") / "broken.pdf";
  testing::write_file(path, bytes);
  const auto theirs = testing::qpdf_page_numbers(path);
  EXPECT_EQ(walked_numbers(doc), std::vector<std::uint32_t>(theirs.begin(), theirs.begin() + 3));
  // A root that counts its pages reaches the broken kid and fails there.
  cos::Document counted = open_bytes(three_kids_file("6", "3", /*break_last=*/true));
  auto pages = get_pages(counted, {4});
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().render(),
            "Expected page tree node to be a dictionary, found (not a page tree node)");
}

TEST(PageWalk, WantedPagesAreSortedAndUnique) {
  cos::Document doc = open_bytes(balanced_file(5, 10, 1));
  auto pages = get_pages(doc, {3, 1, 3, 50});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_EQ(pages->size(), 2u);
  EXPECT_EQ((*pages)[0].page_index, 1u);
  EXPECT_EQ((*pages)[1].page_index, 3u);
  // Root and page; the page's own dictionary last.
  ASSERT_EQ((*pages)[1].ancestors.size(), 2u);
  EXPECT_EQ((*pages)[1].ancestors.page().get("Type")->fmt_display(), "/Page");
}

TEST(PageWalk, SkippedSubtreesAreNotFetched) {
  // Kids of 4, 5 and 6 pages; page 10 is the second leaf of the third kid.
  // The first two subtrees' kids are replaced by garbage that would fail
  // if read.
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t a = file.reserve();
  const std::uint32_t b = file.reserve();
  const std::uint32_t c = file.reserve();
  file.pages_node(a, {900}, "4", root);
  file.pages_node(b, {901}, "5", root);
  file.balanced(c, root, 9, 6, 10, 1);
  file.pages_node(root, {a, b, c}, "15");
  cos::Document doc = open_bytes(file.finish(root));
  auto pages = get_pages(doc, {10});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ((*pages)[0].page_index, 10u);
  EXPECT_EQ((*pages)[0].ancestors.size(), 3u);
}

TEST(PageWalk, IndicesAtTheTopOfTheRange) {
  // Subtrees skipped by counts of 2^64 - 2048 and 2044 bring the count to
  // 2^64 - 4 without reading their kids; the three pages after the next
  // one are the last three indices there are, the very last one included.
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t a = file.reserve();
  const std::uint32_t b = file.reserve();
  file.pages_node(a, {900}, "18446744073709549568", root);
  file.pages_node(b, {901}, "2044", root);
  const std::uint32_t before = file.page(root, 4);
  const std::uint32_t p0 = file.page(root, 1);
  const std::uint32_t p1 = file.page(root, 2);
  const std::uint32_t p2 = file.page(root, 3);
  file.pages_node(root, {a, b, before, p0, p1, p2}, "1e20");
  cos::Document doc = open_bytes(file.finish(root));
  auto pages = get_pages(doc, {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 2});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ((*pages)[0].page_index, UINT64_MAX - 2);
  EXPECT_EQ((*pages)[0].id.index, p0);
  EXPECT_EQ((*pages)[1].page_index, UINT64_MAX - 1);
  EXPECT_EQ((*pages)[1].id.index, p1);
  EXPECT_EQ((*pages)[2].page_index, UINT64_MAX);
  EXPECT_EQ((*pages)[2].id.index, p2);
}

TEST(PageWalk, LyingSubtreeCountShiftsLaterPages) {
  // The first kid says 2 but holds 3 pages: after skipping it, every page
  // is numbered one lower than its position.
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t a = file.reserve();
  const std::uint32_t b = file.reserve();
  file.balanced(a, root, 0, 3, 10, 1, "", "2");
  file.balanced(b, root, 3, 3, 10, 1);
  file.pages_node(root, {a, b}, "6");
  cos::Document doc = open_bytes(file.finish(root));
  auto pages = get_pages(doc, {4});
  ASSERT_TRUE(pages.has_value()) << pages.error().render();
  ASSERT_EQ(pages->size(), 1u);
  // Index 4 is the page at position 5 (0-based): b's third page, the last
  // of its three content-and-page pairs.
  EXPECT_EQ((*pages)[0].id.index, b + 12);
}

TEST(PageWalk, BrokenTreesAreRefused) {
  struct Case {
    std::string name;
    std::string root_body;  // object 10, the root /Pages node
    std::string message;
  };
  const std::vector<Case> cases = {
      {"kid not a reference", "<< /Type /Pages /Count 1 /Kids [ << /Type /Page >> ] >>",
       "Expected page tree node to be indirect reference; found <</Type/Page>>"},
      {"wrong type", "<< /Type /Pages /Count 1 /Kids [ 11 0 R ] >>",
       "Expected page tree node to have /Type /Page or /Pages; found /Template"},
      {"no kids", "<< /Type /Pages /Count 1 >>", "Expected page tree node to have /Kids: 10 0 R"},
      {"kids not an array", "<< /Type /Pages /Count 1 /Kids 12 0 R >>",
       "Expected /Kids to be an array; found 13 0 R"},
      {"cycle", "<< /Type /Pages /Count 5 /Kids [ 14 0 R ] >>",
       "Expected page tree node not to repeat one of its ancestors; found 10 0 R"},
      {"no count", "<< /Type /Pages /Kids [ 11 0 R ] >>",
       "the page tree node 10 0 R has no /Count"},
      {"count not a number", "<< /Type /Pages /Count /Two /Kids [ 11 0 R ] >>",
       "the /Count of the page tree node 10 0 R is not a number: /Two"},
      {"no type", "<< /Count 1 /Kids [ 11 0 R ] >>",
       "page tree node 10 0 R: /Type: Type mismatch. Expected corvel::cos::name::Name, found "
       "null."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::testing::PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
    b.object(10, c.root_body);
    b.object(11, "<< /Type /Template >>");
    b.object(12, "13 0 R");
    b.object(13, "[ 11 0 R ]");
    b.object(14, "<< /Type /Pages /Count 5 /Kids [ 10 0 R ] /Parent 10 0 R >>");
    cos::Document doc = cos::testing::opened(b);
    auto ids = get_all_pages(doc);
    ASSERT_FALSE(ids.has_value());
    EXPECT_EQ(ids.error().render(), c.message);
    if (c.name != "no type") {
      EXPECT_EQ(ids.error().kind(), ErrorKind::InvalidData);
    }
  }
}

// The page count names the link of /Root/Pages/Count that is broken (the
// file is named by whoever opened it); a /Count held in an object of its own
// counts.
TEST(PageWalk, PageCountNamesWhatIsBroken) {
  struct Case {
    std::string name;
    std::string trailer;
    std::string catalog;  // object 1
    std::string pages;    // object 2
    std::string message;  // empty: 4 pages
  };
  const std::vector<Case> cases = {
      {"count by reference", "/Root 1 0 R", "<< /Pages 2 0 R >>", "<< /Count 3 0 R >>", ""},
      {"no root", "", "<< /Pages 2 0 R >>", "<< /Count 4 >>", "the trailer has no /Root"},
      {"root not a dictionary", "/Root 3 0 R", "<< /Pages 2 0 R >>", "<< /Count 4 >>",
       "the trailer's /Root is not a catalog dictionary: 3 0 R"},
      {"no pages", "/Root 1 0 R", "<< /Type /Catalog >>", "<< /Count 4 >>",
       "the catalog 1 0 R has no /Pages"},
      {"pages dangling", "/Root 1 0 R", "<< /Pages 9 0 R >>", "<< /Count 4 >>",
       "the /Pages of the catalog 1 0 R is not a dictionary: 9 0 R"},
      {"no count", "/Root 1 0 R", "<< /Pages 2 0 R >>", "<< /Type /Pages >>",
       "the page tree node 2 0 R has no /Count"},
      {"direct pages", "/Root 1 0 R", "<< /Pages << /Count (4) >> >>", "null",
       "the /Count of the /Pages of the catalog 1 0 R is not a number: (4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::testing::PdfBuilder b;
    b.object(1, c.catalog);
    b.object(2, c.pages);
    b.object(3, "4");
    cos::Document doc = cos::testing::opened(b, c.trailer);
    auto count = page_count(doc);
    if (c.message.empty()) {
      ASSERT_TRUE(count.has_value()) << count.error().render();
      EXPECT_EQ(*count, 4u);
      continue;
    }
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().render(), c.message);
    EXPECT_EQ(count.error().kind(), ErrorKind::InvalidData);
  }
}

// A chain of `levels` - 1 /Pages nodes from `root` down, one kid each, each
// counting `count` pages: the last node and its parent, for the caller to
// write the last node with the pages below it.
std::pair<std::uint32_t, std::uint32_t> chain_of_nodes(PageTreeFile& file, std::uint32_t root,
                                                       int levels, const std::string& count) {
  std::uint32_t node = root;
  std::uint32_t parent = 0;
  for (int l = 1; l < levels; ++l) {
    const std::uint32_t kid = file.reserve();
    file.pages_node(node, {kid}, count, parent);
    parent = node;
    node = kid;
  }
  return {node, parent};
}

TEST(PageWalk, DepthIsBounded) {
  // A chain of /Pages nodes one kid each: 600 and 1,023 levels (the page
  // makes one more) are read, as other readers read them; 1,100 are
  // refused without descending on the machine stack.
  for (int levels : {6, 600, 1023, 1024, 1100}) {
    SCOPED_TRACE(levels);
    PageTreeFile file;
    const std::uint32_t root = file.reserve();
    const auto [node, parent] = chain_of_nodes(file, root, levels, "1");
    file.pages_node(node, {file.page(node, 1)}, "1", parent);
    cos::Document doc = open_bytes(file.finish(root));
    auto ids = get_all_pages(doc);
    if (levels < 1024) {
      ASSERT_TRUE(ids.has_value()) << ids.error().render();
      EXPECT_EQ(ids->size(), 1u);
    } else {
      ASSERT_FALSE(ids.has_value());
      EXPECT_EQ(ids.error().kind(), ErrorKind::InvalidData);
      EXPECT_NE(ids.error().render().find("at most 1024 levels deep"), std::string::npos)
          << ids.error().render();
    }
  }
}

// What get_pages gives for 33,600 pages under a chain of `levels` nodes.
Result<std::vector<PageEntry>> pages_under_chain(int levels) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const auto [node, parent] = chain_of_nodes(file, root, levels, "33600");
  std::vector<std::uint32_t> pages;
  for (std::uint32_t i = 0; i < 33600; ++i) pages.push_back(file.page(node, 1));
  file.pages_node(node, pages, "33600", parent);
  cos::Document doc = open_bytes(file.finish(root));
  std::vector<std::uint64_t> wanted;
  for (std::uint64_t i = 0; i < 33600; ++i) wanted.push_back(i);
  return get_pages(doc, wanted);
}

// Listing pages holds each page's ancestors: a chain of a thousand levels
// above a long /Kids is refused once the pages listed would hold more than
// the budget in all, where a short chain above the same pages is listed.
TEST(PageWalk, AncestorsHeldByListedPagesUnderAShortChainAreListed) {
  auto listed = pages_under_chain(3);
  ASSERT_TRUE(listed.has_value()) << listed.error().render();
  EXPECT_EQ(listed->size(), 33600u);
}

TEST(PageWalk, AncestorsHeldByListedPagesAreBounded) {
  auto listed = pages_under_chain(1000);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind(), ErrorKind::InvalidData);
  EXPECT_NE(listed.error().render().find("nodes in all"), std::string::npos)
      << listed.error().render();
}

// The nodes a walk went through, each once, root first: a subtree the
// tree lists twice is walked twice and listed once.
TEST(PageWalk, ListsTheNodesItWentThrough) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t shared = file.reserve();
  const std::uint32_t other = file.reserve();
  file.balanced(shared, root, 0, 2, 10, 1);
  file.balanced(other, root, 2, 1, 10, 1);
  file.pages_node(root, {shared, other, shared}, "5");
  cos::Document doc = open_bytes(file.finish(root));
  std::uint64_t visited = 0;
  auto nodes = visit_every_page_listing_nodes(
      doc, [&](cos::Document&, std::uint64_t, cos::Id, const AncestorStack&) -> Result<void> {
        ++visited;
        return ok();
      });
  ASSERT_TRUE(nodes.has_value()) << nodes.error().render();
  EXPECT_EQ(visited, 5u);
  EXPECT_EQ(*nodes, (std::vector<cos::Id>{{root, 0}, {shared, 0}, {other, 0}}));
}

TEST(PageWalk, VisitorErrorEndsTheWalk) {
  cos::Document doc = open_bytes(balanced_file(5, 10, 1));
  std::vector<std::uint64_t> seen;
  auto walked = visit_all_pages(
      doc, [&](cos::Document&, std::uint64_t index, cos::Id, const AncestorStack&) -> Result<void> {
        seen.push_back(index);
        if (index == 1) return Error::msg("stop");
        return ok();
      });
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().render(), "stop");
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1}));
}

// A page entry that does not read is named with its page, counted from 1,
// and left for the step to name itself and the file; other faults of a
// visitor pass unchanged.
TEST(PageWalk, FaultsOfAPageEntryNameThePage) {
  cos::Document doc = open_bytes(balanced_file(5, 10, 1));
  auto walked = visit_all_pages(
      doc, [&](cos::Document&, std::uint64_t index, cos::Id, const AncestorStack&) -> Result<void> {
        if (index == 3) return in_page_entry(Error::io(ErrorKind::InvalidData), "MediaBox");
        return ok();
      });
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().chain(),
            (std::vector<std::string>{"page 4: /MediaBox", "invalid data"}));
  EXPECT_TRUE(walked.error().is_for_step());
  // Named once, also when an outer walk meets it again.
  EXPECT_EQ(in_page(walked.error(), 0).chain().front(), "page 4: /MediaBox");
  Error plain = in_page(Error::msg("stop").context("Reading x"), 3);
  EXPECT_EQ(plain.render(), "Reading x: stop");
  EXPECT_FALSE(plain.is_for_step());
}

TEST(PageWalk, NegativeRootCountIsNoPages) {
  cos::Document doc = open_bytes(three_kids_file("-4", "3"));
  auto count = page_count(doc);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 0u);
  EXPECT_TRUE(walked_numbers(doc).empty());
}

TEST(AncestorStack, CopiesShareUntilChanged) {
  AncestorStack a({cos::Dictionary{{cos::Name::from_bytes("K"), cos::Object::number(1)}}});
  AncestorStack b = a;
  b.page_mut().set("K", cos::Object::number(2));
  EXPECT_EQ(a.page().get("K")->fmt_display(), "1");
  EXPECT_EQ(b.page().get("K")->fmt_display(), "2");
  EXPECT_EQ(a.pop().get("K")->fmt_display(), "1");
}

}  // namespace
}  // namespace corvel::pdf
