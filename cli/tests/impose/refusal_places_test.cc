// Inputs the program refuses and outputs it cannot write: the message names
// the file the user gave and, for a fault in a page, the page and its entry,
// with the library's own text as the innermost cause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "impose_job.h"
#include "run_program.h"
#include "support/pdf_builder.h"
#include "support/shared_folder.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using testing::Job;

// Two pages: the first sound, the second with the entries `second`.
std::string two_pages(const std::string& second) {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R " + second + " >>");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 5 /Root 1 0 R >>", xref);
  return b.data();
}

std::string report(const std::string& outer, const std::string& where, const std::string& root) {
  return "Error: " + outer + "\n\nCaused by:\n    0: " + where + "\n    1: " + root + "\n";
}

TEST(RefusalPlaces, InputsNameTheFileAndThePage) {
  struct Case {
    const char* name;
    std::string pdf;
    std::string steps;
    std::string err;
  };
  const std::string none = "[]";
  const Case cases[] = {
      {"no MediaBox", two_pages(""), none,
       report("Reading in.pdf", "page 2: /MediaBox",
              "Type mismatch. Expected Rectangle, found null.")},
      {"MediaBox of seven numbers", two_pages("/MediaBox [0 0 1 1 1 1 1]"), none,
       report("Reading in.pdf", "page 2: /MediaBox", "invalid data")},
      // Found by a step: the step, the file and the page.
      {"pattern /Matrix a string",
       two_pages("/MediaBox [0 0 200 300] /Resources << /Pattern << /P1 << /PatternType 2 "
                 "/Matrix (skew) >> >> >>"),
       R"([{"kind": "Resize", "pageRange": "1-", "paperWidth": 100, "paperHeight": 100,
            "preserveAspectRatio": true}])",
       "Error: step 1 (Resize): in.pdf: page 2: /Resources\n\nCaused by:\n"
       "    Type mismatch. Expected Matrix, found string.\n"},
      {"not a PDF", "hello\n", none,
       report("Reading in.pdf",
              "the cross-reference data cannot be read, and scanning the file finds no catalog "
              "with pages",
              "Failed to find startxref.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.dir.write("in.pdf", c.pdf);
    job.dir.write("steps.json", c.steps);
    auto run = job.impose({"-j", "steps.json", "in.pdf", "-m", "m.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // The manifest keeps the outermost text.
    const std::string report = c.err.substr(c.err.find("Error: "));
    const std::string outer = report.substr(7, report.find('\n') - 7);
    EXPECT_NE(testing::read_file(job.dir.path() / "m.json").find("\"" + outer + "\""),
              std::string::npos);
  }
}

TEST(RefusalPlaces, RealFilesOtherReadersRead) {
  const corvel::testing::SharedPath corpus = corvel::testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  struct Case {
    const char* file;
    std::string where;
    std::string root;
  };
  for (const Case& c : {Case{"page-no-content.pdf", "page 2: /MediaBox",
                             "Type mismatch. Expected Rectangle, found null."},
                        Case{"no-pages-types.pdf", "page tree node 2 0 R: /Type",
                             "Type mismatch. Expected corvel::cos::name::Name, found null."}}) {
    SCOPED_TRACE(c.file);
    Job job;
    job.dir.write("steps.json", "[]");
    const fs::path input = corpus.path / c.file;
    auto run = job.impose({"-j", "steps.json", input.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, report("Reading " + input.string(), c.where, c.root));
  }
}

// Two pages, the second drawn by a sound stream and one whose filter is
// `filter` over the bytes `data`.
std::string second_page_content(const std::string& filter, const std::string& data) {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents [5 0 R 6 0 R] >>");
  b.stream(5, "", "0 0 m 10 10 l S");
  b.stream(6, "/Filter /" + filter, data);
  const auto xref = b.xref_table();
  b.trailer("<< /Size 7 /Root 1 0 R >>", xref);
  return b.data();
}

// A fault met inside a step names the step, the file at fault and the page
// where it is known, before the fault's own words; the manifest keeps that
// whole line.
TEST(RefusalPlaces, StepFaultsNameTheStepTheFileAndThePage) {
  const std::string grid = R"([{"kind": "Grid", "paperWidth": 600, "paperHeight": 400,
      "center": true, "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0,
      "horizontalGutterWidth": 0, "columns": 2, "rows": 1, "cropMarks": false,
      "centerMarks": false, "lineLength": 18, "lineThickness": 0.25, "lineDistance": 6,
      "fourColorBlack": true, "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0}])";
  const std::string locked =
      ops::testing::with_encrypt(ops::testing::labelled_book(2, "/MediaBox [0 0 300 500]"));
  const std::string book = ops::testing::labelled_book(2, "/MediaBox [0 0 300 500]");
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::pair<std::string, std::string>> files;  // the inputs, in order
    std::string err;
  };
  const Case cases[] = {
      {"encrypted input", grid, {{"in.pdf", locked}},
       testing::encrypted_refusal("step 1 (Grid): in.pdf: encrypted")},
      // The unknown filter is damage of the file, said as its repairs are.
      {"unknown filter", grid, {{"in.pdf", second_page_content("XXXDecode", "0 0 m")}},
       "Warning: in.pdf: 1 repair was made while reading this file; check the output before "
       "printing (TAVELKIN_LOG_LEVEL=warn lists them)\n"
       "Error: step 1 (Grid): in.pdf: page 2: Bad /Filter /XXXDecode\n"},
      {"bad LZW code", grid, {{"in.pdf", second_page_content("LZWDecode", "\xff\xff\xff\xff")}},
       "Error: step 1 (Grid): in.pdf: page 2: invalid LZW code 511 (next free code 258)\n"},
      // After a Merge, the page is named in the file it came from.
      {"bad LZW code after a Merge", R"([{"kind": "Merge"}, )" + grid.substr(1),
       {{"in.pdf", book}, {"bad.pdf", second_page_content("LZWDecode", "\xff\xff\xff\xff")}},
       "Error: step 2 (Grid): bad.pdf: page 2: invalid LZW code 511 (next free code 258)\n"},
      {"bad LZW code after a Merge and a reverse",
       R"([{"kind": "Merge"}, {"kind": "Shuffle", "pageRange": "last-1"}, )" + grid.substr(1),
       {{"in.pdf", book}, {"bad.pdf", second_page_content("LZWDecode", "\xff\xff\xff\xff")}},
       "Error: step 3 (Grid): bad.pdf: page 2: invalid LZW code 511 (next free code 258)\n"},
      {"page range", R"([{"kind": "Flip", "pageRange": "even"},
                         {"kind": "Shuffle", "pageRange": "1 foo"}])",
       {{"in.pdf", book}},
       "Error: step 2 (Shuffle): in.pdf: I'm confused here:\n1 foo\n  ^\n"},
      // The second of the files, not the first named in "Reading in.pdf...".
      {"encrypted second input", R"([{"kind": "Merge"}])",
       {{"in.pdf", book}, {"locked.pdf", locked}},
       testing::encrypted_refusal("step 1 (Merge): locked.pdf: encrypted")},
      {"encrypted file to insert",
       R"([{"kind": "InsertPages", "filePath": "locked.pdf", "insertBeforePage": 1}])",
       {{"in.pdf", book}, {"locked.pdf", locked}},
       testing::encrypted_refusal("step 1 (InsertPages): locked.pdf: encrypted")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.dir.write("steps.json", c.steps);
    std::vector<std::string> args = {"-j", "steps.json"};
    for (const auto& [name, bytes] : c.files) {
      job.dir.write(name, bytes);
      // The file to insert is the step's, not an input.
      if (c.steps.find(name) == std::string::npos) args.push_back(name);
    }
    args.insert(args.end(), {"-m", "m.json"});
    auto run = job.impose(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("Reading in.pdf...\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err, c.err);
    const std::string report = c.err.substr(c.err.find("Error: "));
    const std::string outer = report.substr(7, report.find('\n') - 7);
    EXPECT_NE(testing::read_file(job.dir.path() / "m.json").find("\"" + outer), std::string::npos);
    EXPECT_TRUE(job.tmp_is_empty());
  }
}

// The most common refusal over real files: an encrypted one in a Booklet.
TEST(RefusalPlaces, RealEncryptedFile) {
  const corvel::testing::SharedPath corpus = corvel::testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  Job job;
  job.dir.write("steps.json", R"([{"kind": "Booklet", "paperWidth": 842, "paperHeight": 595,
      "center": true, "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0, "cropMarks": false,
      "centerMarks": false, "lineLength": 18, "lineThickness": 0.25, "lineDistance": 6,
      "fourColorBlack": true, "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0}])");
  const fs::path input = corpus.path / "enc1.pdf";
  auto run = job.impose({"-j", "steps.json", input.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, testing::encrypted_refusal("step 1 (Booklet): " + input.string() + ": encrypted"));
}

// Files encrypted as other programs do it, without a password: every path
// that refuses one ends with how to decrypt it, whether a step refuses the
// file, the file is one a step names, or reading it meets objects that
// cannot be read undecrypted.
TEST(RefusalPlaces, EncryptedInputsSayHowToDecryptThem) {
  Job job;
  job.book("book.pdf", 2);
  const std::string qpdf = "cd '" + job.dir.path().string() + "' && qpdf --encrypt '' '' 256 -- ";
  ASSERT_EQ(corvel::testing::run_tool(qpdf + "book.pdf locked.pdf").status, 0);
  ASSERT_EQ(
      corvel::testing::run_tool(qpdf + "--object-streams=generate book.pdf packed.pdf").status, 0);
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> inputs;
    std::string err;
  };
  const Case cases[] = {
      {"refused by a step", R"([{"kind": "Shuffle", "pageRange": "2, 1"}])", {"locked.pdf"},
       testing::encrypted_refusal("step 1 (Shuffle): locked.pdf: encrypted")},
      {"the overlay", R"([{"kind": "Overlay", "filePath": "locked.pdf", "leftPadding": 0,
           "topPadding": 0, "blendMode": "normal", "repeat": false, "opacityPercent": 100}])",
       {"book.pdf"}, testing::encrypted_refusal("step 1 (Overlay): locked.pdf: encrypted")},
      // Its page tree sits in an object stream, which is encrypted too.
      {"read", "[]", {"packed.pdf"},
       "Error: Reading packed.pdf\n\nCaused by:\n    0: The file is encrypted.\n    1: the file "
       "must be decrypted first, for example with qpdf: qpdf --decrypt in.pdf out.pdf, adding "
       "--password=\u2026 when it has a password\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    job.dir.write("steps.json", c.steps);
    std::vector<std::string> args = {"-j", "steps.json"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.insert(args.end(), {"-o", "out.pdf", "-m", "m.json"});
    auto run = job.impose(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // The manifest keeps the fault without the advice.
    const std::string outer = c.err.substr(7, c.err.find('\n') - 7);
    const std::string manifest = testing::read_file(job.dir.path() / "m.json");
    EXPECT_NE(manifest.find("\"" + outer + "\""), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("decrypted"), std::string::npos) << manifest;
    EXPECT_FALSE(fs::exists(job.dir.path() / "out.pdf"));
  }
}

// A file that cannot be opened is named, with the system's text as cause.
TEST(RefusalPlaces, FilesThatCannotBeOpenedAreNamed) {
  const std::string cause = "\n\nCaused by:\n    No such file or directory (os error 2)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Case& c : {
           Case{{"-j", "steps.json", "nosuch.pdf"}, "Error: Opening nosuch.pdf" + cause},
           Case{{"-j", "steps.json", "nosuch.png"}, "Error: Opening nosuch.png" + cause},
           Case{{"-j", "nosuch.json", "in.pdf"}, "Error: Opening nosuch.json" + cause},
           Case{{"-j", "steps.json", "in.pdf", "folder/nosuch.pdf"},
                "Error: Opening folder/nosuch.pdf" + cause},
           // A file of another kind is named by its refusal alone.
           Case{{"-j", "steps.json", "/dev/zero"},
                "Error: /dev/zero is a character device, not a regular file\n"},
       }) {
    SCOPED_TRACE(c.err);
    Job job;
    job.book("in.pdf", 1);
    job.dir.write("steps.json", "[]");
    auto run = job.impose(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

// Runs the program through `sh -c` from the job's folder, for what the
// plain runner cannot set up (another user, a private mount).
corvel::testing::ToolRun shell(const Job& job, const std::string& command) {
  return corvel::testing::run_tool("cd '" + job.dir.path().string() + "' && " + command);
}

TEST(RefusalPlaces, OutputFaultsNameTheOutputPath) {
  Job job;
  job.book("book.pdf", 2);
  job.dir.write("steps.json", "[]");
  fs::create_directory(job.dir.path() / "locked");
  // An input in a folder the run may not write: its output is named beside it.
  fs::copy_file(job.dir.path() / "book.pdf", job.dir.path() / "locked" / "book.pdf");
  fs::permissions(job.dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
  std::string as_user;
  if (::geteuid() == 0) {
    // Root writes into any folder: the run is made as nobody, who reads the job.
    if (corvel::testing::run_tool("setpriv --reuid=65534 --regid=65534 --clear-groups true")
            .status != 0) {
      GTEST_SKIP() << "running as root without setpriv to run as another user";
    }
    fs::permissions(job.dir.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    // Its run folder goes into a temporary folder it may write, whoever owns TMPDIR.
    fs::create_directory(job.dir.path() / "tmp");
    fs::permissions(job.dir.path() / "tmp", fs::perms::all);
    as_user = "TMPDIR='" + (job.dir.path() / "tmp").string() +
              "' setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::string program = corvel::testing::tavelkin_binary() + " impose -j steps.json book.pdf";
  auto locked = shell(job, as_user + program + " -o locked/out.pdf");
  EXPECT_NE(locked.status, 0);
  // An out-path's folder is checked before any step runs.
  EXPECT_EQ(locked.output,
            "Error: Not writing locked/out.pdf: the output cannot be written in locked\n\n"
            "Caused by:\n    Permission denied (os error 13)\n");
  auto beside = shell(job, as_user + corvel::testing::tavelkin_binary() +
                               " impose -j steps.json locked/book.pdf");
  EXPECT_NE(beside.status, 0);
  EXPECT_EQ(beside.output,
            "Reading locked/book.pdf...\nError: Writing locked/book-tavelkin.pdf\n\nCaused by:\n"
            "    0: Create new file locked/book-tavelkin.pdf\n"
            "    1: Permission denied (os error 13)\n");

  if (corvel::testing::run_tool("unshare -m true").status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m) for a full file system";
  }
  // A book larger than the file system it is written to.
  job.dir.write("big.pdf", ops::testing::labelled_book(3000, "/MediaBox [0 0 300 500]"));
  fs::create_directory(job.dir.path() / "small");
  // The folder is listed after the run, inside its private mount: the file
  // being written had no name yet, and nothing of it is left.
  auto full = shell(job, "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs small && " +
                             corvel::testing::tavelkin_binary() +
                             " impose -j steps.json big.pdf -o small/out.pdf; s=$?; "
                             "echo \"left: $(ls -A small)\"; exit $s'");
  EXPECT_NE(full.status, 0);
  EXPECT_EQ(full.output,
            "Reading big.pdf...\nError: Writing small/out.pdf\n\nCaused by:\n"
            "    No space left on device (os error 28)\nleft: \n");
}

}  // namespace
}  // namespace cli
