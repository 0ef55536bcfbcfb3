// After a Merge or an InsertPages, what a reader follows on each page leads
// where it led in the page's own file, shifted to where that file's pages
// now stand, and each page shows the label it had there; a Split's parts
// keep their pages' labels. Read back by qpdf (--json=2), and compared with
// what qpdf's own --pages and --split-pages give.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "page_list/insert_pages.h"
#include "page_list/split.h"
#include "support/navigation_book.h"
#include "support/navigation_reader.h"
#include "support/saved_doc.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace ops {
namespace {

using testing::navigation_book;
using testing::NavigationReader;
using Targets = std::vector<std::vector<std::size_t>>;

InputDoc open_input(const std::filesystem::path& path) {
  auto doc = corvel::cos::Document::open(path);
  EXPECT_TRUE(doc.has_value()) << path;
  auto input = make_input_doc(std::move(*doc));
  EXPECT_TRUE(input.has_value());
  return std::move(*input);
}

InputDoc bytes_input(const std::string& bytes, const std::string& name) {
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(bytes), name);
  EXPECT_TRUE(doc.has_value());
  auto input = make_input_doc(std::move(*doc));
  EXPECT_TRUE(input.has_value());
  return std::move(*input);
}

// One step over the inputs: "merge", or "insert <before> [every <n>]" of
// the second input into the first.
corvel::Result<InputDoc> run_page_list_step(const std::string& step, std::vector<InputDoc> inputs) {
  if (step == "merge") return merge(std::move(inputs), nullptr);
  InsertPagesValues values;
  values.insert_before_page = static_cast<std::uint32_t>(std::stoul(step.substr(7)));
  const auto every = step.find("every ");
  values.repeat = every != std::string::npos;
  if (values.repeat)
    values.repeat_page_num = static_cast<std::uint32_t>(std::stoul(step.substr(every + 6)));
  return insert_pages(std::move(inputs[0]), values, inputs[1], nullptr);
}

// Where every link of a result's pages should lead, from each input's own
// links (`own`, by file name) and the result's manifest: a link of file f
// to its page t leads to the first page of the result that is f's page t;
// a link that led nowhere still does.
Targets expected_targets(const InputDoc& result, const std::map<std::string, Targets>& own) {
  const auto first_of = [&](const std::string& file, std::size_t page) -> std::size_t {
    for (std::size_t j = 0; j < result.manifest.size(); ++j) {
      const SourcePage& from = result.manifest[j].source_pages.at(0);
      if (from.file_path == file && from.page_number == page) return j + 1;
    }
    return 0;
  };
  Targets out;
  for (const ManifestPage& page : result.manifest) {
    const SourcePage& from = page.source_pages.at(0);
    std::vector<std::size_t> links;
    for (std::size_t t : own.at(from.file_path).at(from.page_number - 1)) {
      links.push_back(t == 0 ? 0 : first_of(from.file_path, t));
    }
    out.push_back(std::move(links));
  }
  return out;
}

// Each page's label as its own file shows it ("" in a file without labels).
std::vector<std::string> expected_labels(
    const InputDoc& result, const std::map<std::string, std::vector<std::string>>& own) {
  std::vector<std::string> out;
  for (const ManifestPage& page : result.manifest) {
    const SourcePage& from = page.source_pages.at(0);
    out.push_back(own.at(from.file_path).at(from.page_number - 1));
  }
  return out;
}

// Generated books that use the same names for their pages ("d1", "o1"...):
// every link, bookmark and name of the first stays as it was, every link of
// the others lands on their own pages.
TEST(MergeNavigation, LinksLandOnTheirOwnFilesPages) {
  const auto dir = corvel::testing::fresh_dir("merge_navigation");
  const std::string first = navigation_book(3), second = navigation_book(3, 100),
                    third = navigation_book(2, 200);
  struct Case {
    const char* step;
    std::vector<std::string> files;
  };
  for (const Case& c : {
           Case{"merge", {first, second}},
           Case{"merge", {first, second, third}},
           Case{"merge", {second, first}},
           Case{"insert 1", {first, second}},
           Case{"insert 3", {first, second}},
           Case{"insert 0", {first, third}},
           Case{"insert 2 every 1", {first, third}},
       }) {
    SCOPED_TRACE(std::string(c.step) + " of " + std::to_string(c.files.size()) + " files");
    std::vector<InputDoc> inputs;
    std::map<std::string, Targets> own;
    std::map<std::string, std::vector<std::string>> own_labels;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string name = "in" + std::to_string(i) + ".pdf";
      corvel::testing::write_file(dir / name, c.files[i]);
      const NavigationReader reader(dir / name);
      own[name] = reader.all_link_targets();
      own_labels[name] = reader.labels();
      inputs.push_back(bytes_input(c.files[i], name));
    }
    const NavigationReader first_file(dir / "in0.pdf");
    auto result = run_page_list_step(c.step, std::move(inputs));
    ASSERT_TRUE(result.has_value()) << result.error().render();
    const auto path = testing::save_checked(*result, dir, "out.pdf");
    const NavigationReader reader(path);
    ASSERT_EQ(reader.page_count(), result->manifest.size());
    EXPECT_EQ(reader.all_link_targets(), expected_targets(*result, own));
    EXPECT_EQ(reader.labels(), expected_labels(*result, own_labels));
    // Nothing dragged another page along.
    EXPECT_EQ(reader.page_objects(), reader.page_count());

    // The first file's own bookmarks, names and /OpenAction are where the
    // first file's pages now stand.
    const auto now = [&](std::size_t t) {
      for (std::size_t j = 0; j < result->manifest.size(); ++j) {
        const SourcePage& from = result->manifest[j].source_pages.at(0);
        if (from.file_path == "in0.pdf" && from.page_number == t) return j + 1;
      }
      return std::size_t{0};
    };
    std::vector<std::size_t> bookmarks;
    for (std::size_t t : first_file.bookmarks()) bookmarks.push_back(now(t));
    EXPECT_EQ(reader.bookmarks(), bookmarks);
    EXPECT_EQ(reader.open_action(), now(first_file.open_action()));
    for (const char* name : {"d1", "d2", "o1", "o2"}) {
      EXPECT_EQ(reader.named_target(name), now(first_file.named_target(name))) << name;
    }
  }
}

// Two documents of one tool with the same names for their sections and
// pages, and real files with labels: links and
// labels page by page as each file had them, labels as qpdf's --pages
// gives them for the same pages.
TEST(MergeNavigation, RealFilesKeepTheirLinksAndLabels) {
  const corvel::testing::SharedPath alpha =
      corvel::testing::shared_path("corpus/findings/cross-referenced-document-alpha.pdf");
  const corvel::testing::SharedPath beta =
      corvel::testing::shared_path("corpus/findings/cross-referenced-document-beta.pdf");
  const corvel::testing::SharedPath thirty =
      corvel::testing::shared_path("corpus/qpdf/page-labels-and-outlines.pdf");
  if (!alpha.found) GTEST_SKIP() << alpha.skip_line();
  if (!beta.found) GTEST_SKIP() << beta.skip_line();
  if (!thirty.found) GTEST_SKIP() << thirty.skip_line();
  const auto dir = corvel::testing::fresh_dir("merge_real_files");
  const auto plain = dir / "plain.pdf";  // four pages without labels
  corvel::testing::write_file(plain, testing::labelled_book(4, "/MediaBox [0 0 300 500]"));
  const std::string a = alpha.path.string(), b = beta.path.string(), t = thirty.path.string(),
                    p = plain.string();
  struct Case {
    const char* step;
    std::vector<std::string> files;
    std::string qpdf_pages;  // the same pages through qpdf (none: a repeat)
  };
  const auto q = [](const std::string& path) { return corvel::testing::quoted(path); };
  for (const Case& c : {
           Case{"merge", {a, b}, "--empty --pages " + q(a) + " " + q(b) + " --"},
           Case{"merge", {b, a}, "--empty --pages " + q(b) + " " + q(a) + " --"},
           Case{"merge", {a, p, t}, "--empty --pages " + q(a) + " " + q(p) + " " + q(t) + " --"},
           Case{"merge", {p, a}, "--empty --pages " + q(p) + " " + q(a) + " --"},
           Case{"insert 3",
                {a, b},
                q(a) + " --pages " + q(a) + " 1-2 " + q(b) + " " + q(a) + " 3-z --"},
           Case{"insert 2",
                {p, t},
                q(p) + " --pages " + q(p) + " 1 " + q(t) + " " + q(p) + " 2-z --"},
           Case{"insert 0", {t, a}, q(t) + " --pages " + q(t) + " " + q(a) + " --"},
           Case{"insert 2 every 2", {a, b}, ""},
       }) {
    SCOPED_TRACE(std::string(c.step) + ": " + ::testing::PrintToString(c.files));
    std::vector<InputDoc> inputs;
    std::map<std::string, Targets> own;
    std::map<std::string, std::vector<std::string>> own_labels;
    for (const std::string& file : c.files) {
      const NavigationReader reader(file);
      own[file] = reader.all_link_targets();
      own_labels[file] = reader.labels();
      inputs.push_back(open_input(file));
    }
    auto result = run_page_list_step(c.step, std::move(inputs));
    ASSERT_TRUE(result.has_value()) << result.error().render();
    const auto path = testing::save_checked(*result, dir, "out.pdf");
    const NavigationReader reader(path);
    ASSERT_EQ(reader.page_count(), result->manifest.size());
    EXPECT_EQ(reader.all_link_targets(), expected_targets(*result, own));
    EXPECT_EQ(reader.page_objects(), reader.page_count());
    std::vector<std::string> labels = expected_labels(*result, own_labels);
    EXPECT_EQ(reader.labels(), labels);
    if (c.qpdf_pages.empty()) continue;
    const auto theirs = dir / "qpdf.pdf";
    std::filesystem::remove(theirs);
    ASSERT_EQ(corvel::testing::run_tool("qpdf " + c.qpdf_pages + " " + q(theirs.string())).status,
              0);
    EXPECT_EQ(reader.labels(), NavigationReader(theirs).labels());
  }
}

// Labels of the generated kind, in the smallest cases: which files have
// labels decides whether the result has any.
TEST(MergeNavigation, LabelsOfFilesWithAndWithoutThem) {
  const auto dir = corvel::testing::fresh_dir("merge_labels");
  const std::string roman = "/PageLabels << /Nums [0 << /S /r >> 1 << /S /D /St 7 >>] >>";
  const std::string lettered = "/PageLabels << /Nums [0 << /S /A /P (x-) >>] >>";
  const auto book = [](std::uint64_t pages, const std::string& catalog) {
    corvel::testing::PageTreeFile file;
    const std::uint32_t root = file.reserve();
    file.balanced(root, 0, 0, pages, 10, 1, "/MediaBox [0 0 300 500]");
    return file.finish(root, catalog);
  };
  struct Case {
    const char* step;
    std::vector<std::string> files;
    std::vector<std::string> want;  // "" for none: no /PageLabels at all
  };
  for (const Case& c : {
           Case{"merge", {book(2, roman), book(2, lettered)}, {"r1", "D7", "x-A1", "x-A2"}},
           Case{"merge", {book(2, ""), book(2, lettered)}, {"", "", "x-A1", "x-A2"}},
           Case{"merge", {book(2, roman), book(1, "")}, {"r1", "D7", ""}},
           Case{"merge", {book(1, ""), book(1, "")}, {}},
           Case{"merge", {book(1, roman), book(1, roman)}, {"r1", "r1"}},
           Case{"insert 2", {book(2, roman), book(2, lettered)}, {"r1", "x-A1", "x-A2", "D7"}},
           Case{"insert 1", {book(2, ""), book(1, roman)}, {"r1", "", ""}},
           Case{"insert 2 every 1",
                {book(3, roman), book(1, lettered)},
                {"r1", "x-A1", "D7", "x-A1", "D8", "x-A1"}},
           Case{"insert 2", {book(2, ""), book(1, "")}, {}},
       }) {
    SCOPED_TRACE(std::string(c.step) + " -> " + ::testing::PrintToString(c.want));
    std::vector<InputDoc> inputs;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      inputs.push_back(bytes_input(c.files[i], "in" + std::to_string(i) + ".pdf"));
    }
    auto result = run_page_list_step(c.step, std::move(inputs));
    ASSERT_TRUE(result.has_value()) << result.error().render();
    const auto path = testing::save_checked(*result, dir, "out.pdf");
    const NavigationReader reader(path);
    const std::vector<std::string> labels = reader.labels();
    if (c.want.empty()) {
      EXPECT_FALSE(reader.catalog_has("/PageLabels"));
      EXPECT_EQ(labels, std::vector<std::string>(labels.size(), ""));
    } else {
      EXPECT_EQ(labels, c.want);
    }
  }
}

// Each part of a split shows the labels qpdf's --split-pages gives it; a
// document without labels gives parts without them. Links to pages of the
// same part lead to them, by name too; links to other parts lead nowhere.
TEST(SplitNavigation, PartsKeepTheirLabelsAsQpdfSplitsThem) {
  const corvel::testing::SharedPath alpha =
      corvel::testing::shared_path("corpus/findings/cross-referenced-document-alpha.pdf");
  const corvel::testing::SharedPath thirty =
      corvel::testing::shared_path("corpus/qpdf/page-labels-and-outlines.pdf");
  if (!alpha.found) GTEST_SKIP() << alpha.skip_line();
  if (!thirty.found) GTEST_SKIP() << thirty.skip_line();
  const auto dir = corvel::testing::fresh_dir("split_labels");
  const auto plain = dir / "plain.pdf";
  corvel::testing::write_file(plain, testing::labelled_book(5, "/MediaBox [0 0 300 500]"));
  struct Case {
    std::filesystem::path file;
    std::int32_t chunk;
  };
  for (const Case& c : {Case{alpha.path, 2}, Case{alpha.path, 1}, Case{alpha.path, 9},
                        Case{thirty.path, 7}, Case{thirty.path, 4}, Case{plain, 2}}) {
    SCOPED_TRACE(c.file.filename().string() + " by " + std::to_string(c.chunk));
    const Targets own = NavigationReader(c.file).all_link_targets();
    auto parts = split_document(open_input(c.file), c.chunk, nullptr);
    ASSERT_TRUE(parts.has_value()) << parts.error().render();
    const auto theirs = dir / "theirs";
    std::filesystem::remove_all(theirs);
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(corvel::testing::run_tool("qpdf --split-pages=" + std::to_string(c.chunk) + " " +
                                        corvel::testing::quoted(c.file) + " " +
                                        corvel::testing::quoted(theirs / "part-%d.pdf"))
                  .status,
              0);
    std::vector<std::filesystem::path> their_parts;
    for (const auto& entry : std::filesystem::directory_iterator(theirs)) {
      their_parts.push_back(entry.path());
    }
    // part-01-02.pdf ... sort in page order.
    std::sort(their_parts.begin(), their_parts.end());
    ASSERT_EQ(their_parts.size(), parts->size());
    for (std::size_t i = 0; i < parts->size(); ++i) {
      SCOPED_TRACE(i);
      const auto ours = testing::save_checked((*parts)[i], dir, "part.pdf");
      const NavigationReader reader(ours), qpdf(their_parts[i]);
      EXPECT_EQ(reader.labels(), qpdf.labels());
      // A link to a page of the part leads to it, any other nowhere.
      const std::size_t first = i * static_cast<std::size_t>(c.chunk);
      const std::size_t count = reader.page_count();
      Targets links;
      for (std::size_t k = first; k < first + count; ++k) {
        std::vector<std::size_t> page;
        for (std::size_t t : own.at(k))
          page.push_back(t > first && t <= first + count ? t - first : 0);
        links.push_back(std::move(page));
      }
      EXPECT_EQ(reader.all_link_targets(), links);
      // No bookmarks or named destinations come along.
      EXPECT_TRUE(reader.bookmarks().empty());
      EXPECT_FALSE(reader.catalog_has("/Names"));
      EXPECT_FALSE(reader.catalog_has("/Outlines"));
      EXPECT_EQ(reader.catalog_has("/PageLabels"), c.file != plain);
    }
  }
}

}  // namespace
}  // namespace ops
