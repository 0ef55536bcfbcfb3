// Inputs whose cross-reference data are out of the ordinary: a hybrid
// update, a chain of sections that breaks, and object numbers and
// generations beyond what PDF allows. A run
// reads them as other readers do, or refuses them with the reason; it never
// writes a file that loses an object or that readers refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "impose_job.h"
#include "support/geometry_pages.h"
#include "support/hybrid_update_file.h"
#include "support/pdf_builder.h"
#include "support/qpdf_json.h"
#include "support/shared_folder.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;

constexpr const char* kReverse = R"([{"kind": "Shuffle", "pageRange": "last-1"}])";
constexpr const char* kBooklet = R"([{"kind": "Booklet", "paperWidth": 1275.591,
  "paperHeight": 907.087, "center": true, "leftMargin": 36, "topMargin": 36,
  "verticalGutterWidth": 0, "cropMarks": false, "centerMarks": false, "lineLength": 14,
  "lineThickness": 0.5, "lineDistance": 8.5, "fourColorBlack": true, "bleeds": "noBleeds",
  "fixedBleedLeft": 0, "fixedBleedTop": 0}])";
constexpr const char* kResize =
    R"([{"kind": "Resize", "paperWidth": 595, "paperHeight": 842, )"
    R"("preserveAspectRatio": true, "pageRange": ""}])";

// Replaces every "MISSING" of `text` with `missing`.
std::string with_missing(std::string text, std::uint32_t missing) {
  constexpr std::string_view kMark = "MISSING";
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at)) {
    text.replace(at, kMark.size(), std::to_string(missing));
  }
  return text;
}

// The object as qpdf reads it (null when there is none), whatever qpdf
// warns about the file.
nlohmann::json qpdf_object(const fs::path& pdf, const std::string& ref) {
  const corvel::testing::ToolRun run = corvel::testing::run_tool(
      "qpdf --no-warn --json=2 --json-key=qpdf " + corvel::testing::quoted(pdf));
  const nlohmann::json json = nlohmann::json::parse(run.output, nullptr, false);
  if (json.is_discarded()) return "unreadable: " + run.output;
  const nlohmann::json& objects = json["qpdf"][1];
  const auto found = objects.find("obj:" + ref);
  if (found == objects.end()) return nullptr;
  return found->contains("value") ? (*found)["value"] : *found;  // a stream: all of it
}

// Page 1's entries that may refer to a missing object ("MISSING" stands for
// its number), and object 9, which nothing reads unless one of them does.
struct PageOne {
  std::string contents = "4 0 R";
  std::string fonts = "<< /F1 7 0 R >>";
  std::string resources = "";  // further resource entries
  std::string entries = "";    // further page entries
  std::string nine = "<< /Spare true >>";
};

// Two pages showing "Page 1" and "Page 2", whose objects refer to the first
// number after the file's own, which no object has. In the table form the
// objects are 1 to 9; in the stream form object 9 lies in the object stream
// 10, and the cross-reference stream is 11.
std::string missing_reference_file(const PageOne& one, bool streams) {
  const std::uint32_t missing = streams ? 12 : 10;
  corvel::cos::testing::PdfBuilder b(streams ? "%PDF-1.5\n" : "%PDF-1.4\n");
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 500] >>");
  b.object(3, with_missing("<< /Type /Page /Parent 2 0 R /Contents " + one.contents +
                               " /Resources << /Font " + one.fonts + " " + one.resources +
                               " >> " + one.entries + " >>",
                           missing));
  b.stream(4, "", "BT /F1 24 Tf 20 20 Td (Page 1) Tj ET");
  b.object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R "
              ">> >> >>");
  b.stream(6, "", "BT /F1 24 Tf 20 20 Td (Page 2) Tj ET");
  b.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
  const std::string nine = with_missing(one.nine, missing);
  if (!streams) {
    b.object(9, nine);
    const auto xref = b.xref_table();
    b.trailer("<< /Size 10 /Root 1 0 R >>", xref);
    return b.data();
  }
  using corvel::cos::testing::PdfBuilder;
  const std::string head = "9 0 ";
  b.stream(10, "/Type /ObjStm /N 1 /First " + std::to_string(head.size()), head + nine);
  std::string rows = PdfBuilder::row(0, 0, 65535);
  for (std::uint32_t n = 1; n <= 8; ++n) rows += b.offset_row(n);
  rows += PdfBuilder::row(2, 10, 0) + b.offset_row(10);
  const std::uint64_t at = b.size();
  rows += PdfBuilder::row(1, at, 0);
  b.stream(11, "/Type /XRef /W [1 4 2] /Size 12 /Root 1 0 R", rows);
  b.finish(at);
  return b.data();
}

TEST(XrefInputs, HybridUpdateIsReadAsItsUpdateSays) {
  Job job;
  const fs::path in = job.dir.write("in.pdf", corvel::cos::testing::hybrid_update_file());
  const corvel::testing::ToolRun check = corvel::testing::qpdf_check(in);
  ASSERT_EQ(check.status, 0) << check.output;
  job.dir.write("steps.json", kReverse);
  const testing::RunResult run = job.impose({"-j", "steps.json", "in.pdf", "-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(job.checked_pages("out.pdf"), std::vector<std::string>{"New"});
  EXPECT_EQ(ops::testing::pdfinfo_box(job.dir.path() / "out.pdf", 1, "MediaBox"),
            (std::vector<double>{0, 0, 200, 350}));
}

// Sections named more than once are read once each, and the chain goes
// on: a hybrid update whose cross-reference stream's /Prev names the stream
// itself gives page 1 of 300 x 400 (a reverse puts it last), and a stream
// that two updates name with /XRefStm leaves the first table's pages node
// (250 x 350) in force, not a later copy in the file that no section
// lists. Both read as other readers read them, with no repair said.
struct ReversedFinding {
  const char* file;
  std::vector<std::string> texts;  // of the reversed pages
  std::vector<std::vector<double>> boxes;
};

// Reverses each finding and reads the output's pages, with the log at
// warning level: a file that needs no repair says nothing.
void expect_reversed_as_readers_read(const std::vector<ReversedFinding>& cases) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  for (const ReversedFinding& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    job.dir.write("reverse.json", kReverse);
    const std::string in = (findings.path / c.file).string();
    const testing::RunResult run = job.impose({"-j", "reverse.json", in, "-o", "reversed.pdf"},
                                              {"TAVELKIN_LOG_LEVEL=warn"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find(" WARN "), std::string::npos) << run.out;
    EXPECT_EQ(job.checked_pages("reversed.pdf"), c.texts);
    for (std::size_t page = 0; page < c.boxes.size(); ++page) {
      EXPECT_EQ(ops::testing::pdfinfo_box(job.dir.path() / "reversed.pdf",
                                          static_cast<int>(page + 1), "MediaBox"),
                c.boxes[page]);
    }
  }
}

TEST(XrefInputs, SectionsNamedTwiceAreReadOnce) {
  expect_reversed_as_readers_read({
      // Page A's text stands at y 700, above the new page's box.
      {"hybrid-xrefstm-prev-loop.pdf", {"Page B", ""}, {{0, 0, 500, 500}, {0, 0, 300, 400}}},
      {"xrefstm-named-by-two-trailers.pdf", {"Kept"}, {{0, 0, 250, 350}}},
  });
}

// A section that only a stream's dictionary names, with the /Prev of a
// stream named by /XRefStm or with its own /XRefStm, lists a stale page 3
// of 333 x 700; the chain's sections keep page 3 at 612 x 792 (the reverse
// puts it second), as qpdf and poppler read it.
TEST(XrefInputs, OnlyTrailerLinksAreFollowed) {
  const std::vector<double> letter{0, 0, 612, 792};
  expect_reversed_as_readers_read({
      {"xrefstm-stream-with-prev-to-stale-section.pdf",
       {"Page 4", "Page 3", "X page 2", "S1 page 1"},
       {letter, letter, {0, 0, 520, 700}, {0, 0, 510, 700}}},
      {"xref-stream-naming-xrefstm.pdf",
       {"Page 4", "Page 3", "Page 2", "S1 page 1"},
       {letter, letter, letter, {0, 0, 510, 700}}},
  });
}

// A file that defines an object numbered 4294967296 or more is refused when
// it is read, naming the number, by every step: no object stands in for
// another. Object 2147483647 is read, but no save can write it. A font or
// a content stream of generation 65536 or 4294967296 is read as generation
// 65535, as its reference reads, and a reverse or a booklet writes every
// object again so that the two agree; a merge copies the pages with them.
TEST(XrefInputs, NumbersBeyondTheirRangeAreKeptOrRefused) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string beyond =
      "object number 4294967296 is beyond 4294967295, the highest this program reads\n";
  const std::string save = "saving it needs object numbers beyond 2147483646, the highest that "
                           "PDF readers read (its objects go up to ";
  struct Case {
    const char* file;
    std::string refused;           // in the reverse's error; empty: written
    bool read = true;              // false: refused when read, by every step
    std::vector<std::string> reversed{};  // the reverse's pages
  };
  const Case cases[] = {
      {"xref-stream-object-number-2-32.pdf", beyond, false},
      {"object-numbers-2-32-and-2-32-plus-7.pdf", beyond, false},
      {"object-number-at-the-limit.pdf", save},
      {"generation-65536.pdf", "", true, {"Hello"}},
      {"generation-2-32.pdf", "", true, {"Normal page", "Odd object page"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    const std::string in = (findings.path / c.file).string();
    job.dir.write("reverse.json", kReverse);
    job.dir.write("booklet.json", kBooklet);
    job.dir.write("merge.json", R"([{"kind": "Merge"}])");
    job.book("book.pdf", 2);
    testing::RunResult run = job.impose({"-j", "reverse.json", in, "-o", "reversed.pdf"});
    if (c.refused.empty()) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(job.checked_pages("reversed.pdf"), c.reversed);
      run = job.impose({"-j", "booklet.json", in, "-o", "booklet.pdf"});
      ASSERT_EQ(run.status, 0) << run.err;
      std::vector<std::string> sheet = job.checked_pages("booklet.pdf");
      for (const std::string& page : c.reversed) {
        EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(), [&](const std::string& text) {
          return text.find(page) != std::string::npos;
        })) << page;
      }
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.read ? in + ": " + c.refused : c.refused), std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(job.dir.path() / "reversed.pdf"));
    }

    run = job.impose({"-j", "merge.json", "book.pdf", in, "-o", "merged.pdf"});
    if (!c.read) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("Error: Reading " + in + "\n"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(beyond), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(job.dir.path() / "merged.pdf"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> merged{"Page 1", "Page 2"};
    for (auto page = c.reversed.rbegin(); page != c.reversed.rend(); ++page) merged.push_back(*page);
    if (c.reversed.empty()) merged.push_back("Hello");
    EXPECT_EQ(job.checked_pages("merged.pdf"), merged);
  }
}

// A file that refers to an object it lacks reads it as null in every
// reader. The numbers an update takes for new objects (the page tree of a
// reverse, the content streams of a Resize, the update's own object and
// cross-reference streams) must leave it so, wherever the reference stands:
// in a page, in an object no step reads, or packed in an object stream.
TEST(XrefInputs, AMissingObjectStaysMissing) {
  struct Case {
    const char* place;
    PageOne one;
    // The input draws qpdf's warning already: a missing part of a page's
    // contents.
    bool readers_warn = false;
  };
  const Case cases[] = {
      {"/Annots", {.entries = "/Annots [MISSING 0 R]"}},
      {"/XObject", {.resources = "/XObject << /X1 8 0 R /X2 MISSING 0 R >>"}},
      {"/Font", {.fonts = "<< /F1 7 0 R /F2 MISSING 0 R >>"}},
      {"/Contents", {.contents = "[4 0 R MISSING 0 R]"}, true},
      {"/AP /N",
       {.entries = "/Annots [9 0 R]",
        .nine = "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N MISSING 0 R >> "
                ">>"}},
      {"an object nothing reads (packed in the stream form)",
       {.nine = "<< /Unread [MISSING 0 R] >>"}},
  };
  struct Run {
    const char* steps;
    std::vector<std::string> pages;
  };
  const Run runs[] = {{kReverse, {"Page 2", "Page 1"}}, {kResize, {"Page 1", "Page 2"}}};
  for (const Case& c : cases) {
    for (bool streams : {false, true}) {
      const std::string missing = streams ? "12 0 R" : "10 0 R";
      for (const Run& r : runs) {
        SCOPED_TRACE(std::string(c.place) + (streams ? ", stream form, " : ", table form, ") +
                     r.steps);
        Job job;
        job.dir.write("in.pdf", missing_reference_file(c.one, streams));
        job.dir.write("steps.json", r.steps);
        const testing::RunResult run = job.impose({"-j", "steps.json", "in.pdf", "-o", "out.pdf"});
        ASSERT_EQ(run.status, 0) << run.err;
        const fs::path out = job.dir.path() / "out.pdf";
        if (c.readers_warn) {
          const corvel::testing::ToolRun check = corvel::testing::qpdf_check(out);
          EXPECT_EQ(check.status, 3) << check.output;  // warnings, no errors
        } else {
          EXPECT_EQ(job.checked_pages("out.pdf"), r.pages);
        }
        const nlohmann::json object = qpdf_object(out, missing);
        EXPECT_TRUE(object.is_null()) << object;
      }
    }
  }
}

TEST(XrefInputs, TheReferenceToTheNextFreeNumberStaysMissing) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string in = (findings.path / "reference-to-the-next-free-number.pdf").string();
  for (const char* steps : {kReverse, kResize}) {
    SCOPED_TRACE(steps);
    Job job;
    job.dir.write("steps.json", steps);
    const testing::RunResult run = job.impose({"-j", "steps.json", in, "-o", "out.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const corvel::testing::QpdfJson out(job.dir.path() / "out.pdf");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.object("3 0 R")["/Annots"], nlohmann::json::parse(R"(["21 0 R"])"));
    EXPECT_TRUE(out.object("21 0 R").is_null()) << out.object("21 0 R");
    const corvel::testing::ToolRun check = corvel::testing::qpdf_check(job.dir.path() / "out.pdf");
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

}  // namespace
}  // namespace cli
