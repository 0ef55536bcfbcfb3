// Merges of many files and deep page trees end to end: the real program
// writes a shallow tree over every page, in order, reads back what it
// wrote, reads a tree as deep as other readers read, and refuses a deeper
// one naming its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "impose_job.h"
#include "run_program.h"
#include "support/labelled_book.h"
#include "support/page_tree_file.h"
#include "support/tree_shape.h"

namespace cli {
namespace {

using ops::testing::read_tree_shape;
using testing::Job;

std::vector<std::string> merged_labels(std::uint64_t first, std::uint64_t last, bool reversed) {
  std::vector<std::string> out;
  for (std::uint64_t n = first; n <= last; ++n) out.push_back("Page " + std::to_string(n));
  if (reversed) std::reverse(out.begin(), out.end());
  return out;
}

// Merges `files` books of `pages` pages each, labelled on from the one
// before, into merged.pdf.
void merge_books(const Job& job, int files, std::uint64_t pages) {
  std::vector<std::string> args = {"-j", "merge.json"};
  for (int f = 0; f < files; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.pdf", f);
    job.book(name, pages, static_cast<std::uint64_t>(f) * pages);
    args.push_back(name);
  }
  args.insert(args.end(), {"-o", "merged.pdf"});
  job.dir.write("merge.json", "[{\"kind\": \"Merge\"}]");
  const auto run = job.impose(args);
  ASSERT_EQ(run.status, 0) << run.err;
}

// merged.pdf holds its `total` pages in order under a shallow tree.
void check_merged(const Job& job, std::uint64_t total, std::size_t most_levels) {
  EXPECT_EQ(job.checked_pages("merged.pdf"), merged_labels(1, total, false));
  const ops::testing::TreeShape shape = read_tree_shape(job.dir.path() / "merged.pdf");
  EXPECT_EQ(shape.pages, total);
  EXPECT_LE(shape.levels, most_levels);
  EXPECT_LE(shape.most_kids, 10u);
}

// Reverses merged.pdf: the result reads back with every page in order (as
// pdftotext reads it when `read_reversed`, else as the program and qpdf
// read it).
void check_reversed(const Job& job, std::uint64_t total, bool read_reversed) {
  job.dir.write("reverse.json", "[{\"kind\": \"Shuffle\", \"pageRange\": \"last-1\"}]");
  const auto run = job.impose({"-j", "reverse.json", "merged.pdf", "-o", "reversed.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  if (read_reversed) {
    EXPECT_EQ(job.checked_pages("reversed.pdf"), merged_labels(1, total, true));
  } else {
    EXPECT_EQ(corvel::testing::qpdf_check(job.dir.path() / "reversed.pdf").status, 0);
    EXPECT_EQ(read_tree_shape(job.dir.path() / "reversed.pdf").pages, total);
  }
}

TEST(MergeMany, AThousandOnePageFiles) {
  Job job;
  ASSERT_NO_FATAL_FAILURE(merge_books(job, 1000, 1));
  check_merged(job, 1000, 6);
  check_reversed(job, 1000, true);
}

// The two hundred books' merge and its reversal are two tests, each in
// its own folder, so that neither runs long.
TEST(MergeMany, TwoHundredBooks) {
  Job job;
  ASSERT_NO_FATAL_FAILURE(merge_books(job, 200, 100));
  check_merged(job, 20000, 7);
}

TEST(MergeMany, TwoHundredBooksReversed) {
  Job job;
  ASSERT_NO_FATAL_FAILURE(merge_books(job, 200, 100));
  check_reversed(job, 20000, false);
}

// A one-page file under a chain of /Pages nodes `levels` deep (the page
// makes one level more).
std::string deep_one_page_file(int levels) {
  corvel::testing::PageTreeFile file;
  const std::uint32_t root = file.reserve();
  std::uint32_t node = root;
  std::uint32_t parent = 0;
  for (int level = 1; level < levels; ++level) {
    const std::uint32_t kid = file.reserve();
    file.pages_node(node, {kid}, "1", parent, level == 1 ? "/MediaBox [0 0 300 500]" : "");
    parent = node;
    node = kid;
  }
  file.pages_node(node, {file.page(node, 1)}, "1", parent);
  return file.finish(root);
}

TEST(MergeMany, DeepTreesAreReadAsOtherReadersReadThem) {
  Job job;
  job.dir.write("reverse.json", "[{\"kind\": \"Shuffle\", \"pageRange\": \"last-1\"}]");
  job.dir.write("deep.pdf", deep_one_page_file(600));
  auto run = job.impose({"-j", "reverse.json", "deep.pdf", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("out.pdf"), merged_labels(1, 1, false));

  job.dir.write("deeper.pdf", deep_one_page_file(1100));
  run = job.impose({"-j", "reverse.json", "deeper.pdf", "-o", "out2.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: Reading deeper.pdf\n\nCaused by:\n    Expected page tree to be at most 1024 "
            "levels deep; found 1027 0 R below that\n");
  EXPECT_FALSE(std::filesystem::exists(job.dir.path() / "out2.pdf"));
}

}  // namespace
}  // namespace cli
