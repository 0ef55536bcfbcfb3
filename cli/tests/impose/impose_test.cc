// The impose command end to end: the real program over generated books
// whose pages show their own number, its outputs read back by qpdf,
// pdftotext, pdfinfo and xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "impose_job.h"
#include "pdf_builder.h"
#include "run_program.h"
#include "support/geometry_pages.h"
#include "support/jpeg_writer.h"
#include "support/labelled_book.h"
#include "support/png_writer.h"
#include "support/shared_folder.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using ops::testing::labelled_book;
using ops::testing::labels;
using ops::testing::page_texts;
using testing::Job;
using testing::read_file;
using testing::run_tavelkin;
using testing::RunOptions;
using testing::TempDir;

// Reads an expected output kept in the source tree. Tests compare it byte for byte, so a change in
// the spacing or key order of what the program writes needs the stored file changed with it.
std::string golden_text(const std::string& name) {
  return read_file(corvel::testing::project_path("cli/tests/data") + "/" + name);
}

TEST(Impose, ShuffleWithManifestJdfAndEmbeddedSteps) {
  Job job;
  job.book("book.pdf", 3);
  // Three entries give three output pages: page 3, a blank one for the x, and page 1 turned to the
  // right by the >.
  const std::string steps = "[{\"kind\": \"Shuffle\", \"pageRange\": \"3, x, 1>\"}]";
  job.dir.write("steps.json", steps);
  auto run = job.impose({"-j", "steps.json", "book.pdf", "-m", "manifest.json", "-c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Reading book.pdf...\nWrote book-tavelkin.pdf.\nWrote manifest to manifest.json\n");
  EXPECT_EQ(run.err, "");
  // labels() takes 0 for a page that shows no number, here the blank one in the middle.
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf"), labels({3, 0, 1}));
  // Only the last page carries a turn. It is read from the page's rotation, since the text alone
  // would be the same without it.
  EXPECT_EQ(ops::testing::page_rotations(job.dir.path() / "book-tavelkin.pdf", 3),
            (std::vector<int>{0, 0, 90}));
  EXPECT_EQ(read_file(job.dir.path() / "manifest.json"), golden_text("impose_manifest.json"));
  // The attachment is the steps written out anew, indented by two spaces and with no newline at
  // the end, not a copy of the one-line steps.json.
  const auto attachment =
      corvel::testing::run_tool("qpdf --show-attachment=TavelkinSteps.json " +
                                corvel::testing::quoted(job.dir.path() / "book-tavelkin.pdf"));
  EXPECT_EQ(attachment.output,
            "[\n  {\n    \"kind\": \"Shuffle\",\n    \"pageRange\": \"3, x, 1>\"\n  }\n]");
  // With -c a cut file is written beside the output, named by adding .jdf to the output's full
  // name. It is first parsed as XML and then searched for one exact block.
  const fs::path jdf = job.dir.path() / "book-tavelkin.pdf.jdf";
  EXPECT_EQ(corvel::testing::run_tool("xmllint --noout " + corvel::testing::quoted(jdf)).status, 0);
  const std::string jdf_text = read_file(jdf);
  // The block is 300 x 500 with a matrix that changes nothing: the turn of 90 on the last page
  // does not swap the sides of its block.
  EXPECT_NE(jdf_text.find("<CutBlock BlockName=\"Block3\" BlockSize=\"300 500\" "
                          "BlockTrf=\"1 0 0 1 0 0\" BlockType=\"CutBlock\" />"),
            std::string::npos)
      << jdf_text;
  EXPECT_TRUE(job.tmp_is_empty());
}

TEST(Impose, OutputNamesAndRuns) {
  Job job;
  job.book("a.pdf", 2);
  // The last argument shifts the numbers shown, so the only page of b.pdf reads as 101 and cannot
  // be taken for a page of a.pdf.
  job.book("b.pdf", 1, 100);
  // An empty list of steps is valid: each input is written out with its pages as they were.
  job.dir.write("keep.json", "[]");
  // Names already taken are passed over.
  job.dir.write("a-tavelkin.pdf", "old");
  // Without -o every input gets its own output, named after its stem. The name a-tavelkin.pdf is
  // occupied, so a.pdf moves on to the suffix -1 while b.pdf takes the plain name.
  auto run = job.impose({"-j", "keep.json", "a.pdf", "b.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Reading a.pdf...\nWrote a-tavelkin-1.pdf.\nReading b.pdf...\nWrote b-tavelkin.pdf.\n");
  EXPECT_EQ(read_file(job.dir.path() / "a-tavelkin.pdf"), "old");
  // One out-path: the first run takes it, the second is named by default.
  run = job.impose({"-j", "keep.json", "a.pdf", "b.pdf", "-o", "first.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The first run of the program left b-tavelkin.pdf behind, so the default name for b.pdf now
  // needs the suffix -1. The order of the two runs in this test matters for that reason.
  EXPECT_EQ(run.out,
            "Reading a.pdf...\nWrote first.pdf.\nReading b.pdf...\nWrote b-tavelkin-1.pdf.\n");
  EXPECT_EQ(job.checked_pages("first.pdf"), labels({1, 2}));
  EXPECT_EQ(job.checked_pages("b-tavelkin-1.pdf"), labels({101}));
}

TEST(Impose, MergeIsOneRunInInputOrder) {
  Job job;
  job.book("a.pdf", 3);
  job.book("b.pdf", 2, 100);
  job.book("c.pdf", 1, 200);
  job.dir.write("merge.json", "[{\"kind\": \"Merge\"}]");
  auto run = job.impose({"-j", "merge.json", "a.pdf", "b.pdf", "c.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the first input is announced and the single output carries its name, although the pages
  // of all three files are in it.
  EXPECT_EQ(run.out, "Reading a.pdf...\nWrote a-tavelkin.pdf.\n");
  // The shifts of 100 and 200 keep the page numbers of the three files apart, so the list proves
  // both that no page is lost and that the inputs keep their order.
  EXPECT_EQ(job.checked_pages("a-tavelkin.pdf"), labels({1, 2, 3, 101, 102, 201}));
}

TEST(Impose, InsertPagesFromTheWorkingFolder) {
  Job job;
  job.book("book.pdf", 4);
  job.book("ad.pdf", 1, 100);
  // The page goes in before page 2 and then again after every 2 pages of the book: before 2 and
  // before 4. The next place would be before page 6, which a book of 4 does not have.
  job.dir.write("insert.json",
                "[{\"kind\": \"InsertPages\", \"filePath\": \"ad.pdf\", \"insertBeforePage\": 2, "
                "\"repeat\": true, \"repeatPageNum\": 2}]");
  auto run = job.impose({"-j", "insert.json", "book.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf"), labels({1, 101, 2, 3, 101, 4}));
  // The second file is never written over either.
  run = job.impose({"-j", "insert.json", "book.pdf", "-o", "ad.pdf"});
  EXPECT_EQ(run.status, 1);
  // The refusal compares the out-path with the files that the steps name, not just with the inputs
  // on the command line, and says which step uses the file.
  EXPECT_EQ(run.err,
            "Error: Not writing ad.pdf: the file of step 1 (InsertPages) and the output are both "
            "ad.pdf\n");
}

// Every part of a split goes to its own file: the out-path, then its stem
// with -2, -3 ... A name that is taken, the first or any other, refuses the
// run before any part is written, and the file keeps its bytes.
TEST(Impose, SplitWithOneOutPath) {
  Job job;
  job.book("book.pdf", 7);
  // Seven pages in chunks of 3 make three parts, the last holding page 7 alone. That is why three
  // names have to be free.
  job.dir.write("split.json", "[{\"kind\": \"Split\", \"chunkSize\": 3}]");
  for (const char* taken : {"parts.pdf", "parts-2.pdf", "parts-3.pdf"}) {
    SCOPED_TRACE(taken);
    job.dir.write(taken, "taken");
    auto run = job.impose({"-j", "split.json", "book.pdf", "-o", "parts.pdf", "-c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Not writing " + std::string(taken) + ": a file of that name exists\n");
    EXPECT_EQ(read_file(job.dir.path() / taken), "taken");
    // The folder's whole content is compared, so a part or a .jdf file written before the refusal
    // would show up as an extra name.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(job.dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order. The expected list below is written in sorted order,
    // which holds for each of the three taken names.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"book.pdf", taken, "split.json"}));
    // Each round is to have just one occupied name, and the run after the loop needs all three
    // free.
    fs::remove(job.dir.path() / taken);
  }
  auto run = job.impose({"-j", "split.json", "book.pdf", "-o", "parts.pdf", "-c"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading book.pdf...\nWrote parts.pdf,parts-2.pdf,parts-3.pdf.\n");
  EXPECT_EQ(job.checked_pages("parts.pdf"), labels({1, 2, 3}));
  EXPECT_EQ(job.checked_pages("parts-2.pdf"), labels({4, 5, 6}));
  EXPECT_EQ(job.checked_pages("parts-3.pdf"), labels({7}));
  EXPECT_TRUE(fs::exists(job.dir.path() / "parts-3.pdf.jdf"));
  // Without an out-path the parts are named after their pages.
  run = job.impose({"-j", "split.json", "book.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Default names hold the first and last page of the part, also where they are the same, as in
  // 7-7. A book of 7 pages needs one digit, so nothing is padded.
  EXPECT_EQ(run.out,
            "Reading book.pdf...\nWrote "
            "book-1-3-tavelkin.pdf,book-4-6-tavelkin.pdf,book-7-7-tavelkin.pdf.\n");
}

// A book of 25 pages under a tree of three levels, split into parts of 1
// and of 10: each part, written to its own file, holds its own pages, and
// the manifest lists each file with the source pages it holds.
TEST(Impose, SplitPartsHoldTheirOwnPages) {
  struct Case {
    int chunk;
    std::vector<std::vector<std::uint64_t>> parts;  // the page numbers of each part
  };
  // The expected parts for chunks of 1: 25 lists of one page each.
  std::vector<std::vector<std::uint64_t>> ones;
  for (std::uint64_t p = 1; p <= 25; ++p) ones.push_back({p});
  std::vector<std::vector<std::uint64_t>> tens(3);
  // Integer division puts pages 1 to 10 into list 0, 11 to 20 into list 1 and 21 to 25 into list
  // 2, so the last part is shorter than the chunk.
  for (std::uint64_t p = 1; p <= 25; ++p) tens[(p - 1) / 10].push_back(p);
  for (const Case& c : {Case{1, ones}, Case{10, tens}}) {
    SCOPED_TRACE(c.chunk);
    Job job;
    job.book("book.pdf", 25);
    job.dir.write("split.json",
                  "[{\"kind\": \"Split\", \"chunkSize\": " + std::to_string(c.chunk) + "}]");
    auto run = job.impose({"-j", "split.json", "book.pdf", "-m", "manifest.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The false turns exceptions off: text that does not parse gives a discarded value, which the
    // is_object check reports as a plain test failure.
    const nlohmann::json manifest =
        nlohmann::json::parse(read_file(job.dir.path() / "manifest.json"), nullptr, false);
    ASSERT_TRUE(manifest.is_object());
    // The count is fixed before the loop reads outFiles by index, and it also rules out extra
    // parts.
    ASSERT_EQ(manifest["outFiles"].size(), c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const std::vector<std::uint64_t>& pages = c.parts[i];
      // The page numbers are padded to the two digits of 25.
      const auto padded = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
      // Chunks of 10 give book-01-10, book-11-20 and book-21-25; chunks of 1 give names such as
      // book-03-03.
      const std::string name =
          "book-" + padded(pages.front()) + "-" + padded(pages.back()) + "-tavelkin.pdf";
      SCOPED_TRACE(name);
      std::vector<std::string> shown;
      for (std::uint64_t p : pages) shown.push_back("Page " + std::to_string(p));
      // The text printed on the pages is checked first and the manifest after it, so a manifest
      // that agrees with itself but not with the file is still caught.
      EXPECT_EQ(job.checked_pages(name), shown);
      const nlohmann::json& out = manifest["outFiles"][i];
      EXPECT_EQ(out["filePath"], name);
      std::vector<std::uint64_t> sources;
      for (const nlohmann::json& page : out["pages"]) {
        // A Split moves pages without combining them, so each output page has one source. The page
        // number counts from 1 in the input, not in the part.
        ASSERT_EQ(page["sourcePages"].size(), 1u);
        EXPECT_EQ(page["sourcePages"][0]["filePath"], "book.pdf");
        sources.push_back(page["sourcePages"][0]["pageNumber"].get<std::uint64_t>());
      }
      EXPECT_EQ(sources, pages);
    }
  }
}

TEST(Impose, SplitOfABookWithoutPages) {
  Job job;
  job.dir.write("empty.pdf", labelled_book(0));
  job.dir.write("split.json", "[{\"kind\": \"Split\", \"chunkSize\": 3}]");
  auto run = job.impose({"-j", "split.json", "empty.pdf"});
  // Ending without any output counts as success here; the message on standard output explains why
  // there is no file.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Reading empty.pdf...\nWrote no file: the steps left no document to save (a Split of "
            "a document without pages makes no part).\n");
  // The two entries are empty.pdf and split.json, which the test wrote itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(job.dir.path()), fs::directory_iterator()), 2);
  run = job.impose({"-j", "split.json", "empty.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(run.status, 0) << run.err;
  // At this log level the same situation also gives a log line, and log lines go to standard
  // output, not to standard error.
  EXPECT_NE(run.out.find("WARN"), std::string::npos) << run.out;
}

// A font whose /BaseFont name holds a blank: the entries after the stray
// word are kept, so the page's text survives a Booklet.
TEST(Impose, DamagedFontDictionaryKeepsItsText) {
  // The name ends at the blank, which leaves MS as a loose word between two entries. /Encoding,
  // /Subtype and /Type all come after it, so a reader that gave up there would lose the font.
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 500] /Contents 4 0 R /Resources << "
      "/Font << /F1 << /BaseFont /Foo,Bar MS /Encoding /WinAnsiEncoding /Subtype /Type1 "
      "/Type /Font >> >> >> >>";
  corvel::cos::testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // object() gives the offset where the object starts in the file. Adding the length of its first
  // line and the place of MS in the body gives the offset of the word in the file.
  const std::uint64_t word_at =
      pdf.object(3, page) + std::string("3 0 obj\n").size() + page.find("MS");
  pdf.stream(4, "", "BT /F1 24 Tf 30 400 Td (Flags and paving) Tj ET");
  pdf.trailer("<< /Size 5 /Root 1 0 R >>", pdf.xref_table());
  Job job;
  job.dir.write("in.pdf", pdf.data());
  job.dir.write("booklet.json",
                read_file(corvel::testing::project_path("examples") + "/booklet-a5-sra3.json"));
  auto run =
      job.impose({"-j", "booklet.json", "in.pdf", "-o", "out.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two positions appear in the message: after the file's name the one just behind the two
  // letters, word_at + 2, and in the text the one where the word begins.
  EXPECT_NE(run.out.find("in.pdf:" + std::to_string(word_at + 2) +
                         " MS : Unknown token at offset " + std::to_string(word_at) +
                         " in a dictionary of object 3 0 R; read on with it as a string."),
            std::string::npos)
      << run.out;
  const std::vector<std::string> pages = job.checked_pages("out.pdf");
  // The booklet may put out more faces than the one holding the page, so the text is looked for on
  // any of them, but as the whole text of that face.
  EXPECT_NE(std::find(pages.begin(), pages.end(), "Flags and paving"), pages.end());
}

// A misspelt optional key leaves its default in place, and the user is told
// on standard error; standard output and the exit status are those of a
// steps file without it.
TEST(Impose, AMisspeltKeyIsAWarning) {
  Job job;
  job.book("book.pdf", 2);
  // The two keys differ only in the case of one letter. Keys are matched exactly, so pageRange
  // keeps its value 1 and the other is reported.
  job.dir.write("steps.json",
                "[{\"kind\": \"Rotate\", \"degrees\": 90, \"pageRange\": \"1\", "
                "\"pagerange\": \"2\"}]");
  auto run = job.impose({"-j", "steps.json", "book.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading book.pdf...\nWrote book-tavelkin.pdf.\n");
  // Standard error is compared whole: one warning that names the step by number and kind, and
  // nothing else.
  EXPECT_EQ(run.err, "Warning: step 1 (Rotate): unknown key `pagerange` ignored\n");
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf").size(), 2U);
}

// Pages of `widths` x 300 points.
std::string pages_of_widths(const std::vector<int>& widths) {
  corvel::cos::testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Objects 1 and 2 are the catalogue and the page tree, so page i is object 3 + i. The loop that
  // writes the pages below has to use the same numbering.
  for (std::size_t i = 0; i < widths.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  pdf.object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(widths.size()) + " >>");
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The pages have a size but no content or resources, which is enough for checks on how they
    // fit a cell.
    pdf.object(static_cast<std::uint32_t>(3 + i), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                                      std::to_string(widths[i]) + " 300] >>");
  }
  // /Size is one more than the highest object number: two pages are objects 3 and 4, which gives
  // 5. The cross-reference table is made while the arguments are evaluated, after all objects and
  // before the trailer.
  pdf.trailer("<< /Size " + std::to_string(3 + widths.size()) + " /Root 1 0 R >>",
              pdf.xref_table());
  return pdf.data();
}

// Of three inputs, the one whose pages do not fit their cells is named with
// its first such page, as its errors would be; a key the steps file does
// not know is the file's, of no input, and reads as before.
TEST(Impose, WarningsNameTheirFileAndPage) {
  Job job;
  job.dir.write("a.pdf", pages_of_widths({200, 200}));
  job.dir.write("b.pdf", pages_of_widths({200, 400, 400}));
  job.dir.write("c.pdf", pages_of_widths({200}));
  // Two columns and one row on 600 x 400 without margins or gutters give cells of 300 x 400. Pages
  // 200 wide fit and pages 400 wide do not. The last key is misspelt on purpose, beside a valid
  // columns.
  job.dir.write("grid.json", R"([{"kind": "Grid", "paperWidth": 600, "paperHeight": 400,
      "center": true, "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0,
      "horizontalGutterWidth": 0, "columns": 2, "rows": 1, "cropMarks": false,
      "centerMarks": false, "lineLength": 18, "lineThickness": 0.25, "lineDistance": 6,
      "fourColorBlack": true, "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0,
      "colums": 3}])");
  auto run = job.impose({"-j", "grid.json", "a.pdf", "b.pdf", "c.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Reading a.pdf...\nWrote a-tavelkin.pdf.\nReading b.pdf...\nWrote b-tavelkin.pdf.\n"
            "Reading c.pdf...\nWrote c-tavelkin.pdf.\n");
  // The key is reported once although three inputs are processed. The two wide pages of b.pdf
  // share one warning, which counts both and names the first, page 2.
  EXPECT_EQ(run.err,
            "Warning: step 1 (Grid): unknown key `colums` ignored\n"
            "Warning: step 1 (Grid): b.pdf: page 2: 2 pages are larger than their cell (400 x 300 "
            "in 300 x 400); they extend past the paper: set scale, or Resize first\n");
  // A warning does not stop the run: all three outputs exist and pass the check, the one with the
  // oversized pages included.
  for (const char* out : {"a-tavelkin.pdf", "b-tavelkin.pdf", "c-tavelkin.pdf"}) {
    const auto check = corvel::testing::qpdf_check(job.dir.path() / out);
    EXPECT_EQ(check.status, 0) << out << ": " << check.output;
  }
}

// After a Merge a warning names the page in the file it came from, wherever
// the page now stands, as the manifest's source pages do.
TEST(Impose, WarningsAfterAMergeNameThePagesOwnFile) {
  Job job;
  job.dir.write("cover.pdf", pages_of_widths({200, 200, 200, 200}));
  // Pages 2 and 4 are the wide ones. After the Merge they stand at 6 and 8 of 12, so a warning
  // that counted in the merged document would name other numbers.
  job.dir.write("body.pdf", pages_of_widths({200, 400, 200, 400}));
  job.dir.write("back.pdf", pages_of_widths({200, 200, 200, 200}));
  const std::string grid = R"({"kind": "Grid", "paperWidth": 600, "paperHeight": 400,
      "center": true, "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0,
      "horizontalGutterWidth": 0, "columns": 2, "rows": 1, "cropMarks": false,
      "centerMarks": false, "lineLength": 18, "lineThickness": 0.25, "lineDistance": 6,
      "fourColorBlack": true, "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0})";
  // Both cases end in the same Grid. What changes is the order of the pages before it, and with it
  // which wide page comes first.
  struct Case {
    std::string steps;
    std::string where;  // the warning's step, file and page
  };
  // Reversing the 12 merged pages puts page 4 of body.pdf at place 5 and its page 2 at place 7, so
  // the first wide page is now page 4. The step number grows with the Shuffle in between.
  const Case cases[] = {
      {"[{\"kind\": \"Merge\"}, " + grid + "]", "step 2 (Grid): body.pdf: page 2"},
      {"[{\"kind\": \"Merge\"}, {\"kind\": \"Shuffle\", \"pageRange\": \"last-1\"}, " + grid +
           "]",
       "step 3 (Grid): body.pdf: page 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // An out-path that exists is refused, so the output of the round before has to go. On the
    // first round there is none, and remove() then does nothing.
    fs::remove(job.dir.path() / "out.pdf");
    job.dir.write("steps.json", c.steps);
    auto run = job.impose({"-j", "steps.json", "cover.pdf", "body.pdf", "back.pdf", "-o", "out.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Warning: " + c.where +
                           ": 2 pages are larger than their cell (400 x 300 in 300 x 400); they "
                           "extend past the paper: set scale, or Resize first\n");
    const auto check = corvel::testing::qpdf_check(job.dir.path() / "out.pdf");
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// A keyword or stray token inside a dictionary or an array is read on past:
// the fonts, contents and filters named after it are kept, so every page
// keeps its text through a Booklet, a "]" in the middle of a page dictionary
// no longer loses the page's /MediaBox, and a form whose /Matrix holds
// "endobj" stays a form.
TEST(Impose, StrayTokensInDictionariesKeepTheText) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  // Most inputs lie in a shared folder that may be absent. The whole test is then skipped, the two
  // files built here included.
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  corvel::cos::testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The bracket closes nothing. /MediaBox, /Contents and /Resources all follow it, so the page has
  // its size and text only if reading goes on.
  pdf.object(3, "<< /Type /Page /Parent 2 0 R ] /MediaBox [0 0 300 500] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.stream(4, "", "BT /F1 24 Tf 30 400 Td (Page1) Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  pdf.trailer("<< /Size 6 /Root 1 0 R >>", pdf.xref_table());
  // A form whose /Matrix holds a stray "endobj": the form stays a stream.
  corvel::cos::testing::PdfBuilder form;
  form.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  form.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  form.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
                 "/Resources << /XObject << /Fm1 5 0 R >> >> >>");
  form.stream(4, "", "q 1 0 0 1 50 50 cm /Fm1 Do Q");
  // The stray word stands among the numbers of /Matrix, and /BBox and /Resources come after it in
  // the same dictionary. The form's text is reached only if object 5 is still read as a stream
  // with its font.
  form.stream(5,
              "/Type /XObject /Subtype /Form /Matrix [1 0 0 1 0 0 endobj 7] /BBox [0 0 200 100] "
              "/Resources << /Font << /F1 6 0 R >> >>",
              "BT /F1 24 Tf 10 10 Td (Form text) Tj ET");
  form.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  form.trailer("<< /Size 7 /Root 1 0 R >>", form.xref_table());
  struct Case {
    fs::path input;
    std::vector<std::string> texts;
  };
  // The four longer inputs from the folder share one set of texts, which differ in the font or
  // resource that the stray word sits in.
  const std::vector<std::string> four = {"Page1",  "Times1", "Page2",  "Times2",
                                         "Page3",  "Times3", "Page4",  "Times4"};
  Job job;
  const Case cases[] = {
      {job.dir.write("bracket-in-page.pdf", pdf.data()), {"Page1"}},
      {findings.path / "bracket-inside-resources.pdf", four},
      {findings.path / "endobj-inside-font-resources.pdf", four},
      {findings.path / "stream-keyword-inside-stream-dictionary.pdf", four},
      {findings.path / "stream-keyword-inside-font.pdf", four},
      {findings.path / "xref-keyword-inside-resources.pdf", {"Text xref res", "Second page"}},
      {findings.path / "endobj-inside-annots-array.pdf", {"ARR page one", "ARR page two"}},
      {findings.path / "stream-keyword-inside-annots-array.pdf", {"ARR page one", "ARR page two"}},
      {findings.path / "dictionary-close-inside-annots-array.pdf",
       {"ARR page one", "ARR page two"}},
      {job.dir.write("endobj-in-form-matrix.pdf", form.data()), {"Form text"}},
  };
  job.dir.write("booklet.json",
                read_file(corvel::testing::project_path("examples") + "/booklet-a5-sra3.json"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.string());
    fs::remove(job.dir.path() / "out.pdf");
    // The input is given by its full path, since the shared files lie outside the job's folder;
    // the steps and the output are named relative to that folder.
    auto run = job.impose({"-j", "booklet.json", c.input.string(), "-o", "out.pdf"},
                          {"TAVELKIN_LOG_LEVEL=warn"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Without this line an input that held no stray token would pass unnoticed: the warning proves
    // that the skipping took place.
    EXPECT_NE(run.out.find("Unknown token at offset"), std::string::npos) << run.out;
    // A booklet places several pages on one face and adds blanks, so the texts are searched in all
    // faces together and not compared page by page.
    std::string text;
    for (const std::string& page : job.checked_pages("out.pdf")) text += page;
    for (const std::string& wanted : c.texts) {
      EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in " << text;
    }
  }
}

// One page per keyword or stray token, which sits in the page dictionary
// (and just before its ">>"), its content stream's dictionary, its resources,
// its font and its annotation: through a Booklet every page keeps its text,
// its font's /BaseFont and its annotation's /Contents, as qpdf reads the
// input, and every skip is a warning naming the object and the offset.
TEST(Impose, EveryStrayTokenInEveryDictionaryKeepsThePage) {
  const std::vector<std::string> tokens = {"xref", "endstream", "trailer", "startxref", "obj",
                                           "]",    ")",         "R",       "endobj",    "stream",
                                           "foo",  "}",         "{",       ">"};
  const std::vector<std::string> fonts = {
      "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
      "Arial",       "Georgia"};
  // Token k is tested on page k with font k. Each page has a font name of its own, so a lost font
  // can be traced to its token.
  ASSERT_EQ(tokens.size(), fonts.size());
  // Encodes bytes as hexadecimal digits for /ASCIIHexDecode and ends them with the > that marks
  // the end of the data. A blank, 0x20, becomes 20.
  const auto hex = [](std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
      // The cast keeps a byte above 0x7F from turning negative where char is signed, which would
      // index outside the digits.
      out += kDigits[static_cast<unsigned char>(c) >> 4];
      out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out + ">";
  };
  corvel::cos::testing::PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Where each token was written: its object and offset.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> skips;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& token = tokens[k];
    // Each page takes five objects in a row: the page, its contents, its resources, its font and
    // its annotation, numbered n + 0 to n + 4. The first page uses 3 to 7 and the fourteenth 68 to
    // 72.
    const auto n = static_cast<std::uint32_t>(3 + 5 * k);
    // Two digits for every page, 01 to 14, so that a search for one page's text cannot succeed on
    // another's, as 1 would inside 10.
    const std::string id = (k < 9 ? "0" : "") + std::to_string(k + 1);
    const auto ref = [&](std::uint32_t i) { return std::to_string(n + i) + " 0 R"; };
    // Puts the current token in place of every @. The search goes on one place after the last hit;
    // that is enough because no token holds an @ itself.
    const auto with = [&](std::string body) {
      for (std::size_t i = body.find('@'); i != std::string::npos; i = body.find('@', i + 1)) {
        body.replace(i, 1, token);
      }
      return body;
    };
    // The page is listed in /Kids before it is written; the tree itself follows after the loop,
    // when all pages are known.
    kids += ref(0) + " ";
    // Writes object n + i with the token at each "@" and notes where it went.
    const auto put = [&](std::uint32_t i, const std::string& body) {
      const std::string written = with(body);
      const std::uint64_t at =
          pdf.object(n + i, written) + (std::to_string(n + i) + " 0 obj\n").size();
      // Positions are found in the body before replacement, so each later @ has to be moved by
      // what the earlier ones added. With xref the first @ grows from 1 byte to 4, and the second
      // lies 3 bytes further on in the file.
      std::size_t shift = 0;
      for (std::size_t j = body.find('@'); j != std::string::npos; j = body.find('@', j + 1)) {
        // R is put into the file like the other tokens, but no warning is asked for it; its page
        // must still keep its text, font and note.
        if (token != "R") skips.emplace_back(n + i, at + j + shift);
        shift += token.size() - 1;
      }
    };
    // The second @ stands right before the closing >>, where the token > makes a run of three
    // brackets broken by a blank. The object has two entries in the list of skips.
    put(0, "<< /Type /Page @ /Parent 2 0 R /MediaBox [0 0 300 500] /Contents " + ref(1) +
               " /Resources " + ref(2) + " /Annots [" + ref(4) + "] @ >>");
    const std::string data = hex("BT /F1 24 Tf 30 400 Td (Page-" + id + ") Tj ET");
    // The stream is written out by hand so that the token can come before /Filter and /Length.
    // Without the filter the page would show no text, as its data are hexadecimal digits. /Length
    // counts the data alone, not the newlines around them.
    put(1, "<< @ /Filter /ASCIIHexDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" +
               data + "\nendstream");
    put(2, "<< @ /Font << /F1 " + ref(3) + " >> /ProcSet [/PDF /Text] >>");
    put(3, "<< /Type /Font @ /Subtype /Type1 /BaseFont /" + fonts[k] + " >>");
    put(4, "<< /Type /Annot /Subtype /Text @ /Rect [10 10 50 50] /Contents (Note-" + id + ") >>");
  }
  // Object 2 is written last because /Kids and /Count are complete only now. Objects may stand in
  // any order, as the cross-reference table gives their offsets.
  pdf.object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(tokens.size()) + " >>");
  pdf.trailer("<< /Size " + std::to_string(pdf.object_count()) + " /Root 1 0 R >>",
              pdf.xref_table());
  Job job;
  job.dir.write("in.pdf", pdf.data());
  job.dir.write("booklet.json",
                read_file(corvel::testing::project_path("examples") + "/booklet-a5-sra3.json"));
  auto run =
      job.impose({"-j", "booklet.json", "in.pdf", "-o", "out.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every noted place needs its own warning with the exact offset, so a token skipped silently, or
  // reported against another object, fails here.
  for (const auto& [object, offset] : skips) {
    EXPECT_NE(run.out.find("Unknown token at offset " + std::to_string(offset) +
                           " in a dictionary of object " + std::to_string(object) + " 0 R;"),
              std::string::npos)
        << object << " at " << offset;
  }
  std::string text;
  for (const std::string& page : job.checked_pages("out.pdf")) text += page;
  // The output is examined by two tools: the fonts as pdffonts lists them, and the annotations as
  // qpdf describes the objects in JSON.
  const std::string listed =
      corvel::testing::run_tool("pdffonts " + corvel::testing::quoted(job.dir.path() / "out.pdf"))
          .output;
  const std::string described =
      corvel::testing::run_tool("qpdf --json=2 " +
                                corvel::testing::quoted(job.dir.path() / "out.pdf"))
          .output;
  // The input goes through qpdf as well, to show that another reader also finds the entries behind
  // the stray tokens.
  const std::string input =
      corvel::testing::run_tool("qpdf --json=2 " +
                                corvel::testing::quoted(job.dir.path() / "in.pdf"))
          .output;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    SCOPED_TRACE(tokens[k]);
    const std::string id = (k < 9 ? "0" : "") + std::to_string(k + 1);
    EXPECT_NE(text.find("Page-" + id), std::string::npos) << text;
    // The blank after the name ends the match: Courier followed by a blank is not found in the row
    // of Courier-Bold.
    EXPECT_NE(listed.find(fonts[k] + " "), std::string::npos) << listed;
    const std::string base_font = "\"/BaseFont\": \"/" + fonts[k] + "\"";
    // In this JSON form qpdf marks a text string with u: before its characters, so the prefix
    // belongs to the expected value.
    const std::string note = "\"/Contents\": \"u:Note-" + id + "\"";
    EXPECT_NE(described.find(note), std::string::npos);
    // What is kept is what qpdf keeps.
    EXPECT_NE(input.find(base_font), std::string::npos);
    EXPECT_NE(input.find(note), std::string::npos);
  }
}

// What qpdf --check warns about, one line each, the file's name left out.
std::vector<std::string> qpdf_check_warnings(const fs::path& pdf) {
  // The exit status is left aside, because files with warnings are what this function is for.
  const std::string output = corvel::testing::qpdf_check(pdf).output;
  std::vector<std::string> warnings;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A search that may only match at position 0 tests whether the line begins with the word;
    // summary lines and others are dropped.
    if (line.rfind("WARNING: ", 0) != 0) continue;
    // Removes the path wherever it occurs, so that warnings from two files can be compared as
    // text. Each pass shortens the line and the search starts over. The path must not be empty,
    // since an empty text is found at once and erasing it would never end the loop.
    for (std::size_t at = line.find(pdf.string()); at != std::string::npos;
         at = line.find(pdf.string())) {
      line.erase(at, pdf.string().size());
    }
    warnings.push_back(line);
  }
  return warnings;
}

// A stray "endobj", "stream" or ">>" in page 1's /Annots array, and page 2's
// /Contents 8 -1 R, which names no object to any reader: a reverse shows the
// pages as the readers show the input, in reverse order. Page 1 keeps its
// 400 x 500 box and its turn by 90; the page whose contents name no object
// stays blank, and poppler draws it (its /Contents is never written as a
// number). The output adds no warning of its own to the damage qpdf warns
// about in the input (a reordered page takes its old object's place, so the
// damage may be gone); its pages copied out of it are clean.
TEST(Impose, StrayKeywordsInArraysAndBadGenerationsReverseAsReadersShowThem) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  struct Case {
    const char* file;
    std::vector<std::string> texts;  // of the reversed pages
    // The expected box as left, bottom, right and top in points.
    std::vector<double> box;         // of the reversed page 2
    int rotation;                    // of the reversed page 2
  };
  // Already in the order of the reversed output, so the page checked below as page 2 is page 1 of
  // the input.
  const std::vector<std::string> annots = {"ARR page two", "ARR page one"};
  // The first three inputs have their stray word in the annotations of page 1, so its box and its
  // turn must survive. In the last one the page with the bad reference comes first after the
  // reverse and is expected as an empty text.
  const Case cases[] = {
      {"endobj-inside-annots-array.pdf", annots, {0, 0, 400, 500}, 90},
      {"stream-keyword-inside-annots-array.pdf", annots, {0, 0, 400, 500}, 90},
      {"dictionary-close-inside-annots-array.pdf", annots, {0, 0, 400, 500}, 90},
      {"reference-generation-minus-one.pdf", {"", "P1 five"}, {0, 0, 612, 792}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    // A range that runs down from the last page to the first, so it suits inputs of any length.
    job.dir.write("reverse.json", "[{\"kind\": \"Shuffle\", \"pageRange\": \"last-1\"}]");
    const fs::path in = findings.path / c.file;
    const fs::path out = job.dir.path() / "reversed.pdf";
    auto run = job.impose({"-j", "reverse.json", in.string(), "-o", "reversed.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    // At the default log level the repairs are summed up in one line per file on standard error.
    // The level named in it turns on the single messages that other tests here look for.
    EXPECT_EQ(run.err, "Warning: " + in.string() +
                           ": 1 repair was made while reading this file; check the output "
                           "before printing (TAVELKIN_LOG_LEVEL=warn lists them)\n");
    EXPECT_EQ(page_texts(out), c.texts);
    // Run only for what the tool says while reading: a complaint appears in the captured output as
    // a line with Error.
    const std::string drawn =
        corvel::testing::run_tool("pdftotext " + corvel::testing::quoted(out) + " -").output;
    EXPECT_EQ(drawn.find("Error"), std::string::npos) << drawn;
    EXPECT_EQ(ops::testing::pdfinfo_box(out, 2, "MediaBox"), c.box);
    EXPECT_EQ(ops::testing::page_rotations(out, 2), (std::vector<int>{0, c.rotation}));
    const std::vector<std::string> damage = qpdf_check_warnings(in);
    // The comparison goes one way: each warning about the output must also exist for the input,
    // while a warning that has gone from the output is accepted.
    for (const std::string& warning : qpdf_check_warnings(out)) {
      EXPECT_NE(std::find(damage.begin(), damage.end(), warning), damage.end()) << warning;
    }
    const auto copied = corvel::testing::run_tool(
        "qpdf --empty --pages " + corvel::testing::quoted(out) + " -- " +
        corvel::testing::quoted(job.dir.path() / "clean.pdf"));
    // qpdf ends with 3 when it has succeeded with warnings, which the damage carried over from the
    // input can cause.
    EXPECT_TRUE(copied.status == 0 || copied.status == 3) << copied.output;
    // The copy holds just the pages and what they refer to, so this tests the pages themselves
    // apart from the rest of the file.
    EXPECT_EQ(job.checked_pages("clean.pdf"), c.texts);
  }
}

TEST(Impose, ImagesBecomePages) {
  Job job;
  corvel::testing::PngSpec png;
  png.width = 40;
  png.height = 30;
  // The capitals in .PNG and .Jpeg are deliberate: the kind of an image is told from its extension
  // whatever the case of the letters.
  job.dir.write("shot.PNG", corvel::testing::TestPng(png).write());
  corvel::testing::JpegSpec jpeg;
  jpeg.width = 24;
  jpeg.height = 48;
  job.dir.write("scan.Jpeg", corvel::testing::write_jpeg(jpeg));
  // Naming page 1 twice makes two pages from the one page of an image, which shows that the steps
  // treat it like any other document.
  job.dir.write("steps.json", "[{\"kind\": \"Shuffle\", \"pageRange\": \"1, 1\"}]");
  auto run = job.impose({"-j", "steps.json", "shot.PNG", "scan.Jpeg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("shot-tavelkin.pdf").size(), 2u);
  EXPECT_EQ(job.checked_pages("scan-tavelkin.pdf").size(), 2u);
  const std::string info = ops::testing::pdfinfo_pages(job.dir.path() / "scan-tavelkin.pdf", 1, 1);
  // The JPEG of 24 x 48 pixels becomes a page of as many points.
  EXPECT_NE(info.find("size:  24 x 48 pts"), std::string::npos) << info;
}

// Failures: the exact error, status 1, no output file, and the temporary
// folder gone.
TEST(Impose, FailuresLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> docs;
    // The whole of standard error, with its causes and line ends, not just a part of it.
    std::string err;
  };
  const std::string shuffle = "[{\"kind\": \"Shuffle\", \"pageRange\": \"2, 1\"}]";
  // The columns count from 1: the cut-off list is 19 characters long, and in the 21 characters of
  // the faulty list column 20 is the brace that ends the step. A negative crop widens the box: on
  // a page 300 wide the right edge goes to 300 + 2147483600 = 2147483900, past the limit of
  // 2147483647. In the case of two steps the Flip is valid and the Resize fails, and still nothing
  // is written.
  for (const Case& c : {
           Case{"missing input",
                shuffle,
                {"nothere.pdf"},
                "Error: Opening nothere.pdf\n\nCaused by:\n"
                "    No such file or directory (os error 2)\n"},
           Case{"encrypted input",
                shuffle,
                {"locked.pdf"},
                testing::encrypted_refusal("step 1 (Shuffle): locked.pdf: encrypted")},
           Case{"bad steps",
                "[{\"kind\": \"Shuffle\"",
                {"book.pdf"},
                "Error: Reading steps.json\n\nCaused by:\n    EOF while parsing an object at line "
                "1 column 19\n"},
           Case{"faulty step in a list",
                "[{\"kind\": \"Shuffle\"}]",
                {"book.pdf"},
                "Error: Reading new steps.json\n\nCaused by:\n"
                "    0: invalid type: map, expected a sequence at line 1 column 21\n"
                "    1: as a list of steps: step 1 (Shuffle)\n"
                "    2: missing field `pageRange` at line 1 column 20\n"},
           Case{"failing step",
                "[{\"kind\": \"Shuffle\", \"pageRange\": \"1 foo\"}]",
                {"book.pdf"},
                "Error: step 1 (Shuffle): book.pdf: I'm confused here:\n1 foo\n  ^\n"},
           Case{"second step refused",
                "[{\"kind\": \"Flip\", \"pageRange\": \"even\"}, {\"kind\": \"Resize\", "
                "\"paperWidth\": 0, \"paperHeight\": 842, \"preserveAspectRatio\": false, "
                "\"pageRange\": \"\"}]",
                {"book.pdf"},
                "Error: step 2 (Resize): book.pdf: Resize cannot make pages of 0 x 842 points: the paper plus twice the bleed "
                "must be a finite size above 0 both ways\n"},
           Case{"repeat every 0 pages",
                "[{\"kind\": \"InsertPages\", \"filePath\": \"book.pdf\", \"insertBeforePage\": 1, "
                "\"repeat\": true, \"repeatPageNum\": 0}]",
                {"book.pdf"},
                "Error: step 1 (InsertPages): book.pdf: repeatPageNum must be at least 1 when repeat is on\n"},
           Case{
               "missing second file",
               "[{\"kind\": \"InsertPages\", \"filePath\": \"gone.pdf\", \"insertBeforePage\": 1}]",
               {"book.pdf"},
               "Error: Opening gone.pdf\n\nCaused by:\n    No such file or directory (os error "
               "2)\n"},
           Case{"split by 0",
                "[{\"kind\": \"Split\", \"chunkSize\": 0}]",
                {"book.pdf"},
                "Error: step 1 (Split): book.pdf: chunkSize must be at least 1\n"},
           Case{"crop past what readers read",
                "[{\"kind\": \"Crop\", \"top\": 0, \"left\": 0, \"bottom\": 0, "
                "\"right\": -2147483600, \"pageRange\": \"2\"}]",
                {"book.pdf"},
                "Error: step 1 (Crop): book.pdf: Crop leaves page 2 with a crop box beyond the "
                "±2147483647 that PDF readers read back\n"},
       }) {
    SCOPED_TRACE(c.name);
    Job job;
    // All the files are laid out for every case, so a case only has to choose the documents it
    // names.
    job.book("book.pdf", 2);
    job.dir.write("locked.pdf",
                  ops::testing::with_encrypt(labelled_book(2, "/MediaBox [0 0 300 500]")));
    job.dir.write("steps.json", c.steps);
    // Taken after the last file is written, so that any difference later on comes from the
    // program.
    const auto before = job.files();
    std::vector<std::string> args = {"-j", "steps.json"};
    args.insert(args.end(), c.docs.begin(), c.docs.end());
    auto run = job.impose(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(job.files(), before);
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

TEST(Impose, StepsAreNotEmbeddedIntoAnEncryptedOutput) {
  // The library does not encrypt: an attachment added to an encrypted file
  // would be unreadable. The output is written without it, and the log and
  // the manifest say so.
  Job job;
  job.dir.write("locked.pdf",
                ops::testing::with_encrypt(labelled_book(2, "/MediaBox [0 0 300 500]")));
  job.dir.write("keep.json", "[]");
  // No step touches the pages, which is how an encrypted input gets through here; with a Shuffle
  // the same kind of file is refused, as the failures above show.
  auto run = job.impose({"-j", "keep.json", "locked.pdf", "-m", "m.json"},
                        {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string warning = "The steps were not embedded into locked.pdf: it is encrypted";
  EXPECT_NE(run.out.find("WARN  [tavelkin::impose] " + warning + "\n"), std::string::npos)
      << run.out;
  // The text includes the brackets of the list, so this warning must be the only one in the
  // manifest.
  EXPECT_NE(read_file(job.dir.path() / "m.json")
                .find("\"warnings\": [\n    \"" + warning + "\"\n  ]"),
            std::string::npos)
      << read_file(job.dir.path() / "m.json");
  // The raw bytes of the output are searched for the attachment's name, so neither the file nor an
  // entry that lists it may have been added.
  EXPECT_EQ(read_file(job.dir.path() / "locked-tavelkin.pdf").find("TavelkinSteps"),
            std::string::npos);
}

TEST(Impose, SecondInputFailingKeepsTheFirstAndStops) {
  Job job;
  job.book("a.pdf", 1);
  job.book("c.pdf", 1);
  job.dir.write("keep.json", "[]");
  // b.pdf is never written by this test, so the second of three inputs fails on opening while the
  // ones around it are good.
  auto run = job.impose({"-j", "keep.json", "a.pdf", "b.pdf", "c.pdf", "-m", "m.json"});
  EXPECT_EQ(run.status, 1);
  // The manifest is written in spite of the error, and c.pdf is not even announced: inputs are
  // handled one after the other and the first failure ends the run.
  EXPECT_EQ(
      run.out,
      "Reading a.pdf...\nWrote a-tavelkin.pdf.\nReading b.pdf...\nWrote manifest to m.json\n");
  EXPECT_FALSE(fs::exists(job.dir.path() / "c-tavelkin.pdf"));
  const std::string manifest = read_file(job.dir.path() / "m.json");
  // The list takes the error's first line without the cause that standard error shows below it.
  EXPECT_NE(manifest.find("\"errors\": [\n    \"Opening b.pdf\"\n  ]"),
            std::string::npos)
      << manifest;
  // The output finished before the failure stays recorded, so the manifest accounts for the file
  // left on disk.
  EXPECT_NE(manifest.find("\"filePath\": \"a-tavelkin.pdf\""), std::string::npos);
}

// The manifest and JDF files never replace an input or an output.
TEST(Impose, ManifestNeverOverwritesInputsOrOutputs) {
  Job job;
  const fs::path book = job.book("book.pdf", 2);
  const std::string original = read_file(book);
  job.dir.write("keep.json", "[]");
  // The manifest's name is tried on both files that the run reads, the book and the steps.
  for (const std::string& target : {std::string("book.pdf"), std::string("keep.json")}) {
    auto run = job.impose({"-j", "keep.json", "book.pdf", "-m", target});
    EXPECT_EQ(run.status, 1);
    // The message names the two roles that clash, so its wording depends on which file was hit.
    const std::string role = target == "book.pdf" ? "the input" : "the steps file (-j)";
    EXPECT_EQ(run.err, "Error: Not writing " + target + ": " + role +
                           " and the manifest (-m) are both " + target + "\n");
  }
  // Both refusals have happened by now; the book must still have its first bytes.
  EXPECT_EQ(read_file(book), original);
  auto run = job.impose({"-j", "keep.json", "book.pdf", "-o", "out.pdf", "-m", "out.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: Not writing out.pdf: the output and the manifest (-m) are both out.pdf\n");
  // The clash is found from the names alone, before the output is saved, so neither of the two
  // files appears.
  EXPECT_FALSE(fs::exists(job.dir.path() / "out.pdf"));
  // An out-path that is an input is refused before anything is written.
  run = job.impose({"-j", "keep.json", "book.pdf", "-o", "book.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(book), original);
}

// The README's first command, on copies of the bundled example.
TEST(Impose, BundledExample) {
  Job job;
  // Outputs are named after the input and go to the job's folder, so working on copies keeps the
  // examples folder unchanged.
  job.dir.write("book.pdf", read_file(corvel::testing::project_path("examples") + "/book.pdf"));
  job.dir.write("shuffle-split.json",
                read_file(corvel::testing::project_path("examples") + "/shuffle-split.json"));
  auto run = job.impose({"-j", "shuffle-split.json", "book.pdf", "-m", "book-manifest.json", "-c"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The split yields two parts of 7 pages. The numbers are padded to the two digits of 14.
  EXPECT_EQ(run.out,
            "Reading book.pdf...\nWrote book-01-07-tavelkin.pdf,book-08-14-tavelkin.pdf.\n"
            "Wrote manifest to book-manifest.json\n");
  // The zeros stand for pages without a number: one at the front of the first part and one at the
  // end of the second, around pages 1 to 12.
  EXPECT_EQ(job.checked_pages("book-01-07-tavelkin.pdf"), labels({0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(job.checked_pages("book-08-14-tavelkin.pdf"), labels({7, 8, 9, 10, 11, 12, 0}));
  EXPECT_TRUE(fs::exists(job.dir.path() / "book-08-14-tavelkin.pdf.jdf"));
}

TEST(Impose, ParamsAliasReadsTheSteps) {
  Job job;
  job.book("book.pdf", 1);
  job.dir.write("keep.json", "[]");
  // The long name is followed by its file as a separate argument, as with -j in the other tests.
  auto run = job.impose({"--params", "keep.json", "book.pdf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading book.pdf...\nWrote book-tavelkin.pdf.\n");
}

// Steps through a process substitution: the pipe is opened as given.
TEST(Impose, StepsThroughAProcessSubstitution) {
  Job job;
  job.book("book.pdf", 2);
  // Here the list sits under a steps key of an object. The other tests pass the bare list, and
  // both forms are read.
  job.dir.write("swap.json", R"({"steps": [{"kind": "Shuffle", "pageRange": "2, 1"}]})");
  // The <( ) form belongs to bash, so bash is called by name and the whole command is quoted as
  // one argument for it. The file it hands over is a pipe, whose content can be read once and not
  // rewound. TMPDIR points to the job's own folder so that the last check can look into it.
  const auto run = corvel::testing::run_tool(
      "cd " + corvel::testing::quoted(job.dir.path()) + " && TMPDIR=" +
      corvel::testing::quoted(job.tmp.path()) + " bash -c " +
      corvel::testing::quoted(corvel::testing::tavelkin_binary() +
                              " impose -j <(cat swap.json) book.pdf -o out.pdf"));
  ASSERT_EQ(run.status, 0) << run.output;
  // The swapped order proves that the steps came through the pipe; an empty list would have left
  // the pages as 1 and 2.
  EXPECT_EQ(job.checked_pages("out.pdf"), (std::vector<std::string>{"Page 2", "Page 1"}));
  EXPECT_TRUE(job.tmp_is_empty());
}

}  // namespace
}  // namespace cli
