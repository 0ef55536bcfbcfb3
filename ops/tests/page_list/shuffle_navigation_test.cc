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
#include "support/page_tree_file.h"
#include "support/saved_doc.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace ops {
namespace {

using corvel::testing::PageTreeFile;
using Json = nlohmann::json;

// A book of `n` pages (n < 10) named from everywhere a reader looks. Page
// k shows "Page k" and carries three links to page k % n + 1: an explicit
// destination, a name of the name tree ("d<t>") and a GoTo to a name of the
// catalog's /Dests ("o<t>"), each with /P on page k. Bookmark k and
// structure element k name page k; /OpenAction names page 2. Labels: "i"
// on page 1, then "A-1", "A-2"...
std::string navigation_book(int n) {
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
    const std::string text = "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(k) + ") Tj ET";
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

// A written file as qpdf reads it, with the page each thing leads to
// (1-based; 0: no page).
class NavigationReader {
 public:
  explicit NavigationReader(const std::filesystem::path& path) {
    const auto run = corvel::testing::run_tool("qpdf --json=2 " + corvel::testing::quoted(path) +
                                               " 2>/dev/null");
    json_ = Json::parse(run.output, nullptr, false);
    EXPECT_FALSE(json_.is_discarded()) << run.output;
    if (json_.is_discarded()) json_ = Json::object();
    for (const Json& page : json_["pages"]) {
      pages_.push_back(page["object"].get<std::string>());
      position_[pages_.back()] = pages_.size();
    }
    catalog_ = at(json_["qpdf"][1]["trailer"]["value"], "/Root");
  }

  std::size_t page_count() const { return pages_.size(); }

  // The page a reference names.
  std::size_t page_of(const Json& ref) const {
    const auto found = ref.is_string() ? position_.find(ref.get<std::string>()) : position_.end();
    return found == position_.end() ? 0 : found->second;
  }
  // Where a destination leads: an explicit one, a name of the name tree (a
  // string) or of the catalog's /Dests (a name), or a dictionary's /D.
  std::size_t target(const Json& dest) const {
    const Json d = resolve(dest);
    if (d.is_array()) return d.empty() ? 0 : page_of(d[0]);
    if (d.is_object()) return target(at(d, "/D"));
    if (!d.is_string()) return 0;
    const std::string key = d.get<std::string>();
    if (key.rfind("/", 0) == 0) return target(at(at(catalog_, "/Dests"), key));
    return target(named(at(at(catalog_, "/Names"), "/Dests"), key));
  }
  // Where an annotation's or a bookmark's action leads.
  std::size_t action_target(const Json& dict) const {
    const Json dest = at(dict, "/Dest");
    return dest.is_null() ? target(at(at(dict, "/A"), "/D")) : target(dest);
  }

  std::vector<Json> annotations(std::size_t page) const {
    std::vector<Json> out;
    const Json annots = at(object(pages_[page - 1]), "/Annots");
    if (annots.is_array()) {
      for (const Json& a : annots) out.push_back(resolve(a));
    }
    return out;
  }
  std::vector<std::size_t> bookmarks() const {
    std::vector<std::size_t> out;
    Json item = at(at(catalog_, "/Outlines"), "/First");
    for (int guard = 0; item.is_object() && guard < 1000; ++guard) {
      out.push_back(action_target(item));
      item = at(item, "/Next");
    }
    return out;
  }
  std::vector<std::size_t> structure_pages() const {
    std::vector<std::size_t> out;
    for (const Json& e : at(at(catalog_, "/StructTreeRoot"), "/K")) {
      out.push_back(page_of(resolve(e)["/Pg"]));
    }
    return out;
  }
  std::size_t open_action() const { return target(at(catalog_, "/OpenAction")); }
  // A named destination's page, by its key in the tree ("d1") or /Dests ("o1").
  std::size_t named_target(const std::string& name) const {
    return target(name[0] == 'o' ? Json("/" + name) : Json("u:" + name));
  }
  // The label qpdf reads for each page: prefix, style and number ("A-D2",
  // "r1"), "" for none.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Json& page : json_["pages"]) {
      const Json label = page.value("label", Json());
      std::string text;
      if (label.contains("/P")) text += label["/P"].get<std::string>().substr(2);
      if (label.contains("/S")) {
        text += label["/S"].get<std::string>().substr(1) + std::to_string(label.value("/St", 1));
      }
      out.push_back(text);
    }
    return out;
  }

 private:
  Json object(const std::string& ref) const {
    const Json& objects = json_["qpdf"][1];
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return nullptr;
    return it->contains("stream") ? (*it)["stream"]["dict"] : (*it)["value"];
  }
  Json resolve(const Json& value) const {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) return object(text);
    }
    return value;
  }
  Json at(const Json& dict, const std::string& key) const {
    const Json d = resolve(dict);
    if (!d.is_object() || !d.contains(key)) return nullptr;
    return resolve(d[key]);
  }
  // A key's value in a name tree.
  Json named(const Json& node, const std::string& key, int depth = 0) const {
    const Json names = at(node, "/Names");
    for (std::size_t i = 0; names.is_array() && i + 1 < names.size(); i += 2) {
      if (names[i] == key) return names[i + 1];
    }
    const Json kids = at(node, "/Kids");
    for (std::size_t i = 0; kids.is_array() && depth < 10 && i < kids.size(); ++i) {
      Json found = named(kids[i], key, depth + 1);
      if (!found.is_null()) return found;
    }
    return nullptr;
  }

  Json json_;
  Json catalog_;
  std::vector<std::string> pages_;
  std::map<std::string, std::size_t> position_;
};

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
