// After a Shuffle, what a reader follows still leads to the pages it named:
// links, bookmarks, named destinations, /OpenAction, annotations' /P, the
// structure tree's /Pg and the page labels, read back by qpdf (--Json=2)
// and poppler (pdfinfo -dests).

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "page_list/insert_pages.h"
#include "page_list/shuffle.h"
#include "support/navigation_book.h"
#include "support/navigation_reader.h"
#include "support/page_tree_file.h"
#include "support/saved_doc.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace ops {
namespace {

using corvel::testing::PageTreeFile;
using testing::navigation_book;
using testing::NavigationReader;
using Json = nlohmann::json;

// The old page number each page shows ("Page 3": 3, a blank: 0).
std::vector<int> shown_pages(const std::filesystem::path& path) {
  std::vector<int> out;
  for (const std::string& text : testing::page_texts(path)) {
    out.push_back(text.empty() ? 0 : std::stoi(text.substr(5)));
  }
  return out;
}

TEST(ShuffleNavigation, EverythingThatNamesAPageFollowsIt) {
  const auto dir = corvel::testing::fresh_dir("shuffle_navigation");
  const std::vector<std::string> old_labels = {"r1", "A-D1", "A-D2"};
  struct Case {
    const char* range;
    std::vector<std::size_t> first;  // where old page k stands first (0: left out)
  };
  for (const Case& c : {
           Case{"3, 2, 1", {3, 2, 1}},
           Case{"all", {1, 2, 3}},
           Case{"2-3", {0, 1, 2}},
           Case{"1, 1-3", {1, 3, 4}},
           Case{"3, 3, 1, 2, 1", {3, 4, 1}},
           Case{"x, 2, x, x", {0, 2, 0}},
       }) {
    SCOPED_TRACE(c.range);
    auto input = make_input_doc(corvel::testing::open_bytes(navigation_book(3)));
    ASSERT_TRUE(input.has_value());
    auto shuffled = shuffle_pages(std::move(*input), c.range);
    ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
    const auto path = testing::save_checked(*shuffled, dir, "out.pdf");
    const NavigationReader reader(path);
    const std::vector<int> shown = shown_pages(path);
    ASSERT_EQ(shown.size(), reader.page_count());
    const auto first = [&](int old) { return c.first[static_cast<std::size_t>(old - 1)]; };

    EXPECT_EQ(reader.bookmarks(), c.first);
    EXPECT_EQ(reader.structure_pages(), c.first);
    EXPECT_EQ(reader.open_action(), first(2));
    std::vector<std::string> labels;
    for (std::size_t j = 1; j <= shown.size(); ++j) {
      SCOPED_TRACE(j);
      const int old = shown[j - 1];
      labels.push_back(old == 0 ? "" : old_labels[static_cast<std::size_t>(old - 1)]);
      if (old == 0) continue;
      EXPECT_EQ(reader.named_target("d" + std::to_string(old)), first(old));
      EXPECT_EQ(reader.named_target("o" + std::to_string(old)), first(old));
      // The three links of old page `old` lead to the first copy of the
      // page after it; the annotations name the first page holding them.
      const std::vector<Json> links = reader.annotations(j);
      ASSERT_EQ(links.size(), 3U);
      for (const Json& link : links) {
        EXPECT_EQ(reader.action_target(link), first(old % 3 + 1));
        EXPECT_EQ(reader.page_of(link["/P"]), first(old));
      }
    }
    EXPECT_EQ(reader.labels(), labels);
  }
}

// A book of `pages` pages with `labels` as the catalog's /PageLabels
// (none when empty) and `object` as the object after the pages (objects
// 1 to 3 are the catalog, the font and the root, and every page takes two).
InputDoc labelled_doc(std::uint64_t pages, const std::string& labels,
                      const std::string& object = "") {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  int levels = 1;
  for (std::uint64_t span = 10; span < pages; span *= 10) ++levels;
  file.balanced(root, 0, 0, pages, 10, levels, "/MediaBox [0 0 300 500]");
  if (!object.empty()) file.add(object);
  const std::string catalog = labels.empty() ? "" : "/PageLabels " + labels;
  auto input = make_input_doc(corvel::testing::open_bytes(file.finish(root, catalog)));
  EXPECT_TRUE(input.has_value());
  return std::move(*input);
}

bool has_labels(const std::filesystem::path& path) {
  // The generated catalog is object 1.
  return corvel::testing::run_tool("qpdf --show-object=1 " + corvel::testing::quoted(path))
             .output.find("PageLabels") != std::string::npos;
}

// Each page keeps its label through the ranges readers meet, and so do a
// target's pages around the pages InsertPages puts in (which show none).
TEST(ShuffleNavigation, LabelsStayWithTheirPages) {
  const auto dir = corvel::testing::fresh_dir("shuffle_labels");
  struct Case {
    const char* range;  // "+2" / "+2*": InsertPages of one page before page 2 (repeated)
    std::uint64_t pages;
    std::string labels;
    std::vector<std::string> want;
    std::string object = "";
  };
  const std::string roman_then_digits = "<< /Nums [0 << /S /r >> 2 << /S /D /St 5 >>] >>";
  for (const Case& c : {
           Case{"last-1", 4, roman_then_digits, {"D6", "D5", "r2", "r1"}},
           Case{"1, x, x, 2-4", 4, roman_then_digits, {"r1", "", "", "r2", "D5", "D6"}},
           // Kids; a page that no range covers shows its number.
           Case{"2, 1", 2, "<< /Kids [<< /Limits [1 1] /Nums [1 << /P (x) >>] >>] >>", {"x", "D1"}},
           Case{"2, 1", 2, "", {"", ""}},
           // A tree that lists itself is read once.
           Case{"2, 1",
                2,
                "<< /Kids [8 0 R] >>",
                {"A2", "A1"},
                "<< /Kids [8 0 R] /Nums [0 << /S /A >>] >>"},
           Case{"+2", 3, roman_then_digits, {"r1", "", "r2", "D5"}},
           Case{"+2*", 3, roman_then_digits, {"r1", "", "r2", "", "D5", ""}},
       }) {
    SCOPED_TRACE(c.range);
    InputDoc input = labelled_doc(c.pages, c.labels, c.object);
    corvel::Result<InputDoc> result = corvel::Error::msg("not run");
    if (c.range[0] == '+') {
      InputDoc inserted = testing::book_doc(1, "inserted.pdf");
      InsertPagesValues values;
      values.insert_before_page = 2;
      values.repeat = c.range[2] == '*';
      result = insert_pages(std::move(input), values, inserted, nullptr);
    } else {
      result = shuffle_pages(std::move(input), c.range);
    }
    ASSERT_TRUE(result.has_value()) << result.error().render();
    const auto path = testing::save_checked(*result, dir, "out.pdf");
    EXPECT_EQ(NavigationReader(path).labels(), c.want);
    EXPECT_EQ(has_labels(path), !c.labels.empty());
  }
}

TEST(ShuffleNavigation, ManyLabelRangesGoIntoLeaves) {
  // 1,100 pages numbered 1 to 1,100, reversed: each page a range of its own.
  auto reversed = shuffle_pages(labelled_doc(1100, "<< /Nums [0 << /S /D >>] >>"), "last-1");
  ASSERT_TRUE(reversed.has_value()) << reversed.error().render();
  const auto dir = corvel::testing::fresh_dir("shuffle_label_leaves");
  const auto path = testing::save_checked(*reversed, dir, "out.pdf");
  const std::vector<std::string> labels = NavigationReader(path).labels();
  ASSERT_EQ(labels.size(), 1100U);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    ASSERT_EQ(labels[i], "D" + std::to_string(1100 - i)) << i;
  }
  const std::string catalog =
      corvel::testing::run_tool("qpdf --show-object=1 " + corvel::testing::quoted(path)).output;
  EXPECT_NE(catalog.find("/PageLabels << /Kids ["), std::string::npos) << catalog;
}

// The file of the report: twelve pages, each with three links (explicit,
// name tree, old-style /Dests), a bookmark each, 24 named destinations.
// Every range reads back as qpdf's own `--pages` output does.
TEST(ShuffleNavigation, ReadsAsQpdfWritesTheSameRange) {
  const corvel::testing::SharedPath file =
      corvel::testing::shared_path("corpus/findings/links-bookmarks-destinations-12-pages.pdf");
  if (!file.found) GTEST_SKIP() << file.skip_line();
  const auto dir = corvel::testing::fresh_dir("shuffle_like_qpdf");
  struct Case {
    const char* range;
    const char* qpdf_range;
  };
  for (const Case& c : {Case{"last-1", "z-1"}, Case{"2-12", "2-12"}, Case{"all", "1-z"},
                        Case{"1, 1-12", "1,1-12"}, Case{"5-8, 1-4, 9-12", "5-8,1-4,9-12"}}) {
    SCOPED_TRACE(c.range);
    auto doc = corvel::cos::Document::open(file.path);
    ASSERT_TRUE(doc.has_value());
    auto input = make_input_doc(std::move(*doc));
    ASSERT_TRUE(input.has_value());
    auto shuffled = shuffle_pages(std::move(*input), c.range);
    ASSERT_TRUE(shuffled.has_value()) << shuffled.error().render();
    const auto ours = testing::save_checked(*shuffled, dir, "ours.pdf");
    const auto theirs = dir / "qpdf.pdf";
    std::filesystem::remove(theirs);
    ASSERT_EQ(
        corvel::testing::run_tool("qpdf " + corvel::testing::quoted(file.path) + " --pages . " +
                                  c.qpdf_range + " -- " + corvel::testing::quoted(theirs))
            .status,
        0);
    const auto dests = [](const std::filesystem::path& path) {
      return corvel::testing::run_tool("pdfinfo -dests " + corvel::testing::quoted(path)).output;
    };
    const std::string listed = dests(ours);
    EXPECT_EQ(listed, dests(theirs));
    EXPECT_NE(listed.find("\"d"), std::string::npos) << listed;
    const NavigationReader a(ours), b(theirs);
    ASSERT_EQ(a.page_count(), b.page_count());
    EXPECT_EQ(a.bookmarks(), b.bookmarks());
    EXPECT_EQ(a.labels(), b.labels());
    for (std::size_t j = 1; j <= a.page_count(); ++j) {
      SCOPED_TRACE(j);
      std::vector<std::size_t> ours_links, their_links;
      for (const Json& link : a.annotations(j)) ours_links.push_back(a.action_target(link));
      for (const Json& link : b.annotations(j)) their_links.push_back(b.action_target(link));
      EXPECT_EQ(ours_links, their_links);
      EXPECT_EQ(ours_links.size(), 3U);
    }
  }
}

}  // namespace
}  // namespace ops
