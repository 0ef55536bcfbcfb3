// Copying a document into runs of consecutive pages: each run is the very
// document copy_pages makes of the same pages, byte for byte, whatever the
// shape of the tree and wherever the pages' links point; and the runs come
// in page order, each with its own pages, read back by poppler.

#include "pdf/copy/copy_page_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/copy/copy_pages.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"
#include "support/page_oracle.h"
#include "support/page_tree_file.h"
#include "support/saved_pdf.h"

namespace corvel::pdf {
namespace {

// Holds one call of the run callback: the zero-based index of the run's first source page, its
// page count, and the run already written out, so runs can be compared as plain bytes later.
struct CopiedRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::string bytes;
};

// Takes the document by value because serializing uses it up. A failure is recorded without
// stopping the test, and an empty string goes back so the caller can carry on.
std::string serialized(cos::Document doc) {
  auto bytes = cos::Document::serialize(std::move(doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  return bytes ? *bytes : std::string();
}

// Seven pages: page 1 links to pages 2 and 7 and names itself as /P, page 4
// links back to page 3 (directly, by a named destination and by number); the catalogue brings metadata, an output intent and
// a layer. `levels` 1 is a flat tree, 2 nodes of three pages under the root.
std::string cross_linked_book(int levels) {
  testing::PageTreeFile file;
  // Object numbers are reserved before the bodies exist, since pages, their parents and the links
  // refer to one another in circles.
  const std::uint32_t root = file.reserve();
  std::vector<std::uint32_t> nodes;
  std::vector<std::uint32_t> parents;
  for (int i = 0; i < 7; ++i) {
    if (levels == 1) {
      parents.push_back(root);
    } else {
      // A new node begins at indices 0, 3 and 6, so the nodes hold 3, 3 and 1 pages, and
      // parents[i] is the node for page i.
      if (i % 3 == 0) nodes.push_back(file.reserve());
      parents.push_back(nodes.back());
    }
  }
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < 7; ++i) pages.push_back(file.reserve());
  // Indices count from zero: link(0, 6) leads from page 1 to page 7. Both /P and /Dest are
  // references, so a copier that follows an annotation meets its own page and the target page.
  const auto link = [&](int from, int to) {
    return file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P " +
                    file.ref(pages[static_cast<std::size_t>(from)]) + " /Dest [" +
                    file.ref(pages[static_cast<std::size_t>(to)]) + " /Fit] >>");
  };
  const std::uint32_t meta =
      file.add("<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nabc\nendstream");
  const std::uint32_t layer = file.add("<< /Type /OCG /Name (Cut) >>");
  for (int i = 0; i < 7; ++i) {
    std::string annots;
    // In runs shorter than seven pages, page 7 lies outside the run of page 1, while page 2 lies
    // inside it from length 2 on. One page thus has links to both copied and uncopied pages.
    if (i == 0) annots = "/Annots [" + file.ref(link(0, 1)) + " " + file.ref(link(0, 6)) + "]";
    // The number in /D counts from zero, so 2 means page 3, and (p3) is resolved through the name
    // tree in the catalogue. In runs of three, page 4 opens the second run and its target is left
    // behind; in runs of two, both share a run.
    if (i == 3) {
      // Back to page 3 directly, by name and by number.
      annots = "/Annots [" + file.ref(link(3, 2)) + " " +
               file.ref(file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest (p3) >>")) +
               " " +
               file.ref(file.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo "
                                 "/D [2 /Fit] >> >>")) +
               "]";
    }
    const std::string text = "BT /F1 24 Tf 72 400 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    const std::uint32_t content = file.add("<< /Length " + std::to_string(text.size()) +
                                           " >>\nstream\n" + text + "\nendstream");
    file.set(pages[static_cast<std::size_t>(i)],
             "<< /Type /Page /Parent " + file.ref(parents[static_cast<std::size_t>(i)]) +
                 " /MediaBox [0 0 300 500] /Contents " + file.ref(content) +
                 " /Resources << /Font << /F1 " + file.ref(file.font()) + " >> >> " + annots +
                 " >>");
  }
  if (levels == 1) {
    file.pages_node(root, pages, "7");
  } else {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      // The upper bound is capped at 7: for k = 2 the range is 6 to 7, a single page, where 3 * k
      // + 3 would run past the end of `pages`.
      const std::vector<std::uint32_t> kids(
          pages.begin() + static_cast<std::ptrdiff_t>(3 * k),
          pages.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3 * k + 3, 7)));
      file.pages_node(nodes[k], kids, std::to_string(kids.size()), root);
    }
    file.pages_node(root, nodes, "7");
  }
  return file.finish(root,
                     "/Metadata " + file.ref(meta) +
                         " /Names << /Dests << /Names [(p3) [" + file.ref(pages[2]) +
                         " /Fit]] >> >> /OutputIntents [<< /S /GTS_PDFX >>] /OCProperties << /OCGs [" +
                         file.ref(layer) + "] /D << /ON [" + file.ref(layer) + "] >> >>",
                     "/ID [<00112233> <44556677>]");
}

std::vector<CopiedRun> runs_of(const std::string& bytes, std::uint64_t run_length,
                               std::vector<std::uint64_t>* progress = nullptr) {
  cos::Document source = testing::open_bytes(bytes);
  auto ids = get_all_pages(source);
  EXPECT_TRUE(ids.has_value());
  std::vector<CopiedRun> runs;
  const FieldTies ties = FieldTies::read(source);
  PageProgress told;
  // Without a `progress` vector the callback stays empty, and copy_page_runs has to accept that.
  if (progress != nullptr) told = [progress](std::uint64_t index) { progress->push_back(index); };
  auto copied = copy_page_runs(
      source, *ids, run_length, told, ties,
      [&](std::uint64_t first, std::uint64_t count, cos::Document run) -> Result<void> {
        // The callback owns the run it is given, so it can be moved straight into the serializer.
        runs.push_back(CopiedRun{first, count, serialized(std::move(run))});
        return ok();
      });
  EXPECT_TRUE(copied.has_value()) << copied.error().render();
  return runs;
}

// What copy_pages makes of the same pages in a new document of their number.
std::string copied_by_list(const std::string& bytes, std::uint64_t first, std::uint64_t count) {
  // The source is opened afresh for this copy, so nothing done to it while copying the runs can
  // influence the bytes compared.
  cos::Document source = testing::open_bytes(bytes);
  auto ids = get_all_pages(source);
  EXPECT_TRUE(ids.has_value());
  auto dest = new_document(count);
  EXPECT_TRUE(dest.has_value());
  std::vector<std::int64_t> list;
  // The list holds positions in the source, not in the run: first 3 and count 3 give 3, 4, 5,
  // which fill the three slots of the new document in that order.
  for (std::uint64_t i = first; i < first + count; ++i) {
    list.push_back(static_cast<std::int64_t>(i));
  }
  auto copied = copy_pages(*dest, source, *ids, list, nullptr);
  EXPECT_TRUE(copied.has_value()) << copied.error().render();
  return serialized(std::move(*dest));
}

TEST(CopyPageRuns, EachRunIsWhatCopyPagesMakesOfItsPages) {
  for (int levels : {1, 2}) {
    const std::string book = cross_linked_book(levels);
    // Lengths 2 and 3 leave a last run of one page, 7 fits exactly, and 10 exceeds the book and
    // must give a single run of seven.
    for (std::uint64_t length : {1u, 2u, 3u, 7u, 10u}) {
      SCOPED_TRACE("levels " + std::to_string(levels) + ", runs of " + std::to_string(length));
      std::vector<std::uint64_t> told;
      const std::vector<CopiedRun> runs = runs_of(book, length, &told);
      // Progress is reported by source index across the whole copy; it does not start again at
      // zero with a new run.
      EXPECT_EQ(told, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
      std::uint64_t first = 0;
      for (const CopiedRun& run : runs) {
        EXPECT_EQ(run.first, first);
        EXPECT_EQ(run.count, std::min<std::uint64_t>(length, 7 - first));
        // Comparing bytes also pins object numbers and their order, so a run that merely looks the
        // same on the page does not pass.
        EXPECT_EQ(run.bytes, copied_by_list(book, run.first, run.count)) << "run at " << first;
        first += run.count;
      }
      // The loop would pass with no runs at all or with the tail missing; the final total rules
      // that out.
      EXPECT_EQ(first, 7u);
    }
  }
}

TEST(CopyPageRuns, RunsHoldTheirOwnPages) {
  testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  file.balanced(root, 0, 0, 12, 2, 3);
  const std::vector<CopiedRun> runs = runs_of(file.finish(root), 5);
  // Twelve pages in runs of five make 5, 5 and 2. The size must hold before want[r] is indexed
  // below.
  ASSERT_EQ(runs.size(), 3u);
  const std::vector<std::vector<std::string>> want = {
      {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"},
      {"Page 6", "Page 7", "Page 8", "Page 9", "Page 10"},
      {"Page 11", "Page 12"}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    const auto path = testing::save_checked(testing::open_bytes(runs[r].bytes), "copy_page_runs",
                                            "run" + std::to_string(r) + ".pdf");
    // Pages of other runs that came along unseen would raise this count above the run's own.
    EXPECT_EQ(testing::page_object_count(path), static_cast<int>(want[r].size()));
    std::vector<std::string> shown;
    for (const std::string& text : testing::page_texts(path)) {
      // Cuts out the line starting at "Page". Text without that word is kept whole, so the
      // mismatch shows what was really there.
      const std::size_t from = text.find("Page");
      shown.push_back(from == std::string::npos ? text
                                                : text.substr(from, text.find('\n', from) - from));
    }
    EXPECT_EQ(shown, want[r]);
  }
}

TEST(CopyPageRuns, Failures) {
  const std::string book = cross_linked_book(1);
  cos::Document source = testing::open_bytes(book);
  auto ids = get_all_pages(source);
  ASSERT_TRUE(ids.has_value());
  const FieldTies ties;

  // More references than the tree holds pages.
  std::vector<cos::Id> more = *ids;
  // Repeating the last id gives eight ids for seven pages, so index 7 has no page behind it.
  more.push_back(more.back());
  int runs = 0;
  const PageRunDone count_runs = [&runs](std::uint64_t, std::uint64_t, cos::Document) {
    ++runs;
    return ok();
  };
  auto missing = copy_page_runs(source, more, 3, nullptr, ties, count_runs);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(missing.error().render(), "page 7 not found in page tree");
  // The runs starting at 0 and 3 were delivered before the third, covering 6 and 7, hit the
  // missing page; that incomplete run is not handed over.
  EXPECT_EQ(runs, 2);

  // The taker's error ends the copy as it is, no page named in front.
  runs = 0;
  auto refused = copy_page_runs(
      source, *ids, 2, nullptr, ties, [&runs](std::uint64_t, std::uint64_t, cos::Document) {
        ++runs;
        // The taker adds its own context here, so any further prefix from the copier would show in
        // the rendered text.
        return Result<void>(Error::io(ErrorKind::InvalidData, "no room").context("/Fields"));
      });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "/Fields: no room");
  // Seven pages in twos would make four runs; the first refusal must stop the rest.
  EXPECT_EQ(runs, 1);

  // No pages, no runs.
  runs = 0;
  EXPECT_TRUE(copy_page_runs(source, {}, 3, nullptr, ties, count_runs).has_value());
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace corvel::pdf
