// The marks and page decorations end to end: the real program over
// generated books whose pages show their own number, its outputs read back
// by qpdf, pdftotext and mutool.
#include <gtest/gtest.h>

#include <filesystem>

#include "impose_job.h"
#include "run_program.h"
#include "support/labelled_book.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using ops::testing::labelled_book;
using ops::testing::page_texts;
using testing::Job;

// `steps` written to steps.json and run over `input`.
testing::RunResult impose_steps(const Job& job, const std::string& steps,
                                const std::string& input) {
  // The steps file and the input are given by bare name, so they resolve in the job's folder,
  // where the tests also look for the output. Each call writes the same steps.json.
  job.dir.write("steps.json", steps);
  return job.impose({"-j", "steps.json", input});
}

// With no -o, the output name is the input's stem plus "-tavelkin.pdf": book.pdf gives
// book-tavelkin.pdf.
TEST(MarksImpose, NumberedPagesAreNamedAfterTheirInput) {
  Job job;
  job.dir.write("book.pdf", labelled_book(3, "/MediaBox [0 0 300 500]"));
  auto run = impose_steps(job, "[{\"kind\": \"ToNumberedPages\"}]", "book.pdf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Reading book.pdf...\nWrote book-tavelkin.pdf.\n");
  // The book's own pages read "Page 1" and so on. Bare numbers here show that the step's pages
  // replace the book's text and are not stamped over it.
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(MarksImpose, MarksLayersFooterAndColourBar) {
  Job job;
  job.dir.write("book.pdf", labelled_book(3, "/MediaBox [0 0 300 500]"));
  // Order matters: CutterMarks makes the layers "Cut" and "Die", and only then can ToggleLayers
  // find "Cut" to switch it off.
  const std::string steps = R"([
    {"kind": "CutterMarks", "shape": "circle", "size": 8, "margin": 4,
     "locations": "cornersAndEdges", "spacing": 100, "layer": "Cut", "pageRange": "",
     "keyMarkLocation": "northNorthWest", "keyMarkDistance": 40, "dielines": true,
     "dielinesColor": "#ff0000", "dielinesLayer": "Die"},
    {"kind": "ToggleLayers", "layers": [["Cut", "off"]]},
    {"kind": "HeaderFooter", "text": "Sheet [sheet-number] of [sheet-count]",
     "fontName": "Helvetica", "fontSizeInPoints": 9, "row": "bottom", "column": "center",
     "alternateSides": false, "margins": 20},
    {"kind": "ColorBar", "pageRange": "2", "cmyk": true, "spot": true, "location": "top",
     "width": 10, "longMargin": 4, "shortMargin": 20, "fullToneRectangles": true,
     "halfToneRectangles": true, "fullHalfToneTriangles": true, "crossHairs": true,
     "hexagons": true, "starBursts": true, "repeat": true}
  ])";
  auto run = impose_steps(job, steps, "book.pdf");
  ASSERT_EQ(run.status, 0) << run.err;
  // A sheet is counted as two pages, front and back: pages 1 and 2 are sheet 1 and page 3 is sheet
  // 2, so three pages give a count of 2. The marks and the colour bar add no text of their own.
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf"),
            (std::vector<std::string>{"Page 1Sheet 1 of 2", "Page 2Sheet 1 of 2",
                                      "Page 3Sheet 2 of 2"}));
  // The drawing goes to /dev/null because only the layer listing that mutool prints is wanted.
  const auto layers = corvel::testing::run_tool(
      "mutool draw -Y -o /dev/null " + corvel::testing::quoted(job.dir.path() / "book-tavelkin.pdf"));
  EXPECT_NE(layers.output.find("Cut"), std::string::npos) << layers.output;
  EXPECT_NE(layers.output.find("off"), std::string::npos) << layers.output;
}

// A layer name that matches no layer of a file is said once for that file,
// beside the layers it has; the run goes on and writes what it wrote.
TEST(MarksImpose, ALayerNameThatMatchesNothingIsSaid) {
  // One step object without the array's brackets, so that each case can put another step after it.
  // It makes two layers, one for the marks and one for the dielines.
  const std::string marks = R"({"kind": "CutterMarks", "shape": "circle", "size": 8,
     "margin": 4, "locations": "cornersOnly", "spacing": 0, "layer": "CutterMarks",
     "pageRange": "", "keyMarkLocation": "northNorthWest", "keyMarkDistance": 40, "dielines": true,
     "dielinesColor": "#ff0000", "dielinesLayer": "Dielines"})";
  // The text starts at the step number, without "Warning: ", because the same words are looked for
  // on standard error, which has that prefix, and in the log, which has its own.
  const std::string warning =
      "step 2 (ToggleLayers): a.pdf: no layer is named \"Dielinez\", so it was not switched: "
      "the file's layers are \"CutterMarks\" and \"Dielines\"\n";
  struct Case {
    const char* name;
    std::string steps;
    std::vector<std::string> inputs;
    std::string err;
  };
  // The step number is the place in the steps array, counted from 1: ToggleLayers is step 2 after
  // the marks and step 1 when alone. The last case expects one warning per input, in input order.
  const Case cases[] = {
      {"misspelt",
       "[" + marks + R"(, {"kind": "ToggleLayers", "layers": [["Dielinez", "off"]]}])",
       {"a.pdf"},
       "Warning: " + warning},
      {"found",
       "[" + marks + R"(, {"kind": "ToggleLayers", "layers": [["Dielines", "off"]]}])",
       {"a.pdf"},
       ""},
      {"files without layers",
       R"([{"kind": "ToggleLayers", "layers": [["Cut", "on"]]}])",
       {"a.pdf", "b.pdf"},
       "Warning: step 1 (ToggleLayers): a.pdf: no layer is named \"Cut\", so it was not "
       "switched: the file has no layers\n"
       "Warning: step 1 (ToggleLayers): b.pdf: no layer is named \"Cut\", so it was not "
       "switched: the file has no layers\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new job for each case keeps one case's outputs from being read as the next one's.
    Job job;
    std::string out;
    for (const std::string& input : c.inputs) {
      job.dir.write(input, labelled_book(2, "/MediaBox [0 0 300 500]"));
      const std::string stem = input.substr(0, input.find('.'));
      // Each input is read and written before the next is read, so for a.pdf and b.pdf the four
      // lines alternate between Reading and Wrote.
      out += "Reading " + input + "...\nWrote " + stem + "-tavelkin.pdf.\n";
    }
    job.dir.write("steps.json", c.steps);
    std::vector<std::string> args = {"-j", "steps.json"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    auto run = job.impose(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, c.err);
    // An unmatched layer name is not an error: the status stays 0 and the pages are written with
    // their text unchanged.
    EXPECT_EQ(job.checked_pages("a-tavelkin.pdf"), (std::vector<std::string>{"Page 1", "Page 2"}));
  }
  // With a log that takes warnings, the warning is a line of it and no more.
  Job job;
  job.dir.write("a.pdf", labelled_book(2, "/MediaBox [0 0 300 500]"));
  job.dir.write("steps.json",
                "[" + marks + R"(, {"kind": "ToggleLayers", "layers": [["Dielinez", "off"]]}])");
  auto logged = job.impose({"-j", "steps.json", "a.pdf"}, {"TAVELKIN_LOG_LEVEL=warn"});
  ASSERT_EQ(logged.status, 0) << logged.err;
  EXPECT_EQ(logged.err, "");
  // The warning ends in a newline, so this match also requires that nothing follows it on its log
  // line.
  const std::size_t at = logged.out.find(" WARN  [ops::runner] " + warning);
  // This must stop the test on a miss, because the next search adds to the position, and npos plus
  // a length would wrap round to a small number.
  ASSERT_NE(at, std::string::npos) << logged.out;
  EXPECT_EQ(logged.out.find(warning, at + warning.size()), std::string::npos) << logged.out;
}

// After a Merge the warning names the file whose layers it lists, wherever
// that file stands among the inputs; layers of several files are each
// named with their file.
TEST(MarksImpose, AfterAMergeTheLayerWarningNamesTheLayersFile) {
  // Unlike the string in the test above, this returns a whole steps array, ready to be written as
  // a file.
  const auto marks = [](const std::string& cut, const std::string& die) {
    return R"([{"kind": "CutterMarks", "shape": "circle", "size": 8, "margin": 4,
       "locations": "cornersOnly", "spacing": 0, "layer": ")" + cut + R"(", "pageRange": "",
       "keyMarkLocation": "northNorthWest", "keyMarkDistance": 40, "dielines": true,
       "dielinesColor": "#ff0000", "dielinesLayer": ")" + die + R"("}])";
  };
  Job job;
  // a.pdf and c.pdf stay without layers. layered.pdf and other.pdf are only sources for b.pdf and
  // e.pdf, which get different layer names so that a warning can tell them apart.
  for (const char* name : {"a.pdf", "c.pdf", "layered.pdf", "other.pdf"}) {
    job.dir.write(name, labelled_book(2, "/MediaBox [0 0 300 500]"));
  }
  job.dir.write("marks.json", marks("CutterMarks", "Dielines"));
  ASSERT_EQ(job.impose({"-j", "marks.json", "layered.pdf", "-o", "b.pdf"}).status, 0);
  job.dir.write("marks2.json", marks("Cut", "Die"));
  ASSERT_EQ(job.impose({"-j", "marks2.json", "other.pdf", "-o", "e.pdf"}).status, 0);
  job.dir.write("steps.json",
                R"([{"kind": "Merge"}, {"kind": "ToggleLayers", "layers": [["Dielinez", "off"]]}])");
  const std::string lead = "no layer is named \"Dielinez\", so it was not switched: ";
  const std::string of_b = lead + "the file's layers are \"CutterMarks\" and \"Dielines\"\n";
  struct Case {
    std::vector<std::string> inputs;
    std::string err;
  };
  // If exactly one input has layers, the warning is headed by that file, first, middle or last. If
  // several have them, or none, it is headed by the first input, even when, like a.pdf, that one
  // has no layers.
  const Case cases[] = {
      {{"b.pdf", "a.pdf", "c.pdf"}, "b.pdf: " + of_b},
      {{"a.pdf", "b.pdf", "c.pdf"}, "b.pdf: " + of_b},
      {{"a.pdf", "c.pdf", "b.pdf"}, "b.pdf: " + of_b},
      {{"a.pdf", "b.pdf", "e.pdf"},
       "a.pdf: " + lead +
           "the layers are \"CutterMarks\" and \"Dielines\" of b.pdf and \"Cut\" and "
           "\"Die\" of e.pdf\n"},
      {{"a.pdf", "c.pdf"}, "a.pdf: " + lead + "the file has no layers\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0] + " " + c.inputs[1]);
    // The cases share one job, so the last case's out.pdf is removed first. Otherwise the check
    // below could pass on an old file.
    fs::remove(job.dir.path() / "out.pdf");
    std::vector<std::string> args = {"-j", "steps.json", "-o", "out.pdf"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    auto run = job.impose(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing the whole of standard error shows that a merge of several files gives one warning,
    // not one per input.
    EXPECT_EQ(run.err, "Warning: step 2 (ToggleLayers): " + c.err);
    const auto check = corvel::testing::qpdf_check(job.dir.path() / "out.pdf");
    EXPECT_EQ(check.status, 0) << check.output;
  }
  // A step that builds the document anew keeps the layers and their files.
  for (const char* between :
       {R"({"kind": "Split", "chunkSize": 100})",
        R"({"kind": "Grid", "paperWidth": 1000, "paperHeight": 600, "center": true,
            "leftMargin": 0, "topMargin": 0, "verticalGutterWidth": 0, "columns": 2,
            "rows": 1, "doubleSided": false, "cropMarks": false, "centerMarks": false,
            "lineLength": 14, "lineThickness": 0.5, "lineDistance": 8,
            "fourColorBlack": false, "bleeds": "noBleeds", "fixedBleedLeft": 0,
            "fixedBleedTop": 0})"}) {
    SCOPED_TRACE(between);
    // The step in between moves ToggleLayers to step 3. The merge has 3 x 2 = 6 pages, fewer than
    // the chunkSize of 100, so Split has no place to cut.
    job.dir.write("steps.json", std::string(R"([{"kind": "Merge"}, )") + between +
                                    R"(, {"kind": "ToggleLayers", "layers": [["Dielinez", "off"]]}])");
    fs::remove(job.dir.path() / "out.pdf");
    auto run = job.impose({"-j", "steps.json", "-o", "out.pdf", "a.pdf", "b.pdf", "c.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The merged document is rebuilt, yet b.pdf must still be named as the owner of the layers,
    // not a.pdf, the first input.
    EXPECT_EQ(run.err, "Warning: step 3 (ToggleLayers): b.pdf: " + of_b);
  }
}

// Two pages under an overlay of five with repeat: the pages are repeated
// to five, each carrying its overlay page (the overlay's labels 11 to 15
// show 300 points lower).
TEST(MarksImpose, OverlayRepeatsThePages) {
  Job job;
  job.dir.write("book.pdf", labelled_book(2, "/MediaBox [0 0 300 500]"));
  // The last argument shifts the labels by 10, so overlay pages read 11 to 15 and cannot be
  // mistaken for the book's 1 and 2.
  job.dir.write("stamp.pdf", labelled_book(5, "/MediaBox [0 300 300 500]", "", 10));
  auto run = impose_steps(job, R"([{"kind": "Overlay", "filePath": "stamp.pdf", "leftPadding": 0,
      "topPadding": 0, "blendMode": "multiply", "repeat": true, "opacityPercent": 100,
      "paddingPosition": "bottomLeft"}])",
                        "book.pdf");
  ASSERT_EQ(run.status, 0) << run.err;
  // Output page n carries book page (n - 1) mod 2 + 1 and overlay page 10 + n: page 4 has book
  // page 2 and label 14.
  EXPECT_EQ(job.checked_pages("book-tavelkin.pdf"),
            (std::vector<std::string>{"Page 1Page 11", "Page 2Page 12", "Page 1Page 13",
                                      "Page 2Page 14", "Page 1Page 15"}));
}

TEST(MarksImpose, EncryptedInputsAreRefused) {
  struct Case {
    std::string steps;
    std::string err;
  };
  // In both cases the encrypted file is the input. The file that Overlay names, book.pdf, is not
  // encrypted, so the refusal must name locked.pdf.
  for (const Case& c :
       {Case{R"([{"kind": "HeaderFooter", "text": "x", "fontName": "Helvetica",
             "fontSizeInPoints": 9, "row": "top", "column": "left", "alternateSides": false,
             "margins": 20}])",
             testing::encrypted_refusal("step 1 (HeaderFooter): locked.pdf: encrypted")},
        Case{R"([{"kind": "Overlay", "filePath": "book.pdf", "leftPadding": 0, "topPadding": 0,
             "blendMode": "normal", "repeat": false, "opacityPercent": 100}])",
             testing::encrypted_refusal("step 1 (Overlay): locked.pdf: encrypted")}}) {
    const std::string& steps = c.steps;
    SCOPED_TRACE(steps);
    Job job;
    job.dir.write("book.pdf", labelled_book(2, "/MediaBox [0 0 300 500]"));
    job.dir.write("locked.pdf",
                  ops::testing::with_encrypt(labelled_book(2, "/MediaBox [0 0 300 500]")));
    auto run = impose_steps(job, steps, "locked.pdf");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // A refused run leaves no output behind, not even a partial file under the usual name.
    EXPECT_FALSE(fs::exists(job.dir.path() / "locked-tavelkin.pdf"));
  }
}

}  // namespace
}  // namespace cli
