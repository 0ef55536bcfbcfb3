// Numbers the program computes from what it read are always written, in a
// form every reader reads: an annotation's /Rect of 3.4e38 or 1e17, moved
// with its page, is written and read back as the value it was moved to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "impose_job.h"
#include "run_program.h"
#include "support/pdf_builder.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

using testing::Job;

// One US Letter page with a square annotation whose /Rect is `rect`.
std::string page_with_rect(const std::string& rect) {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Annots [5 0 R] >>");
  b.stream(4, "", "0 0 1 rg 100 100 200 200 re f");
  b.object(5, "<< /Type /Annot /Subtype /Square /Rect [" + rect + "] /Border [0 0 0] >>");
  const auto xref = b.xref_table();
  b.trailer("<< /Size 6 /Root 1 0 R >>", xref);
  return b.data();
}

// "obj:12 0 R" as the id it names.
corvel::cos::Id id_of(const std::string& key) {
  unsigned index = 0;
  unsigned generation = 0;
  std::sscanf(key.c_str(), "obj:%u %u R", &index, &generation);
  return corvel::cos::Id{index, static_cast<std::uint16_t>(generation)};
}

// The /Rect of every square annotation in the file, as qpdf reads it and as
// the library reads the text its writer wrote; the two must agree.
void expect_rects_read_alike(const std::filesystem::path& file, double least_magnitude) {
  const auto run = corvel::testing::run_tool("qpdf --json=2 " + corvel::testing::quoted(file));
  const nlohmann::json json = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << run.output;
  corvel::Result<corvel::cos::Document> doc = corvel::cos::Document::open(file);
  ASSERT_TRUE(doc.has_value()) << doc.error().render();
  int annotations = 0;
  for (const auto& [key, object] : json["qpdf"][1].items()) {
    if (!object.contains("value")) continue;
    const nlohmann::json& dict = object["value"];
    if (!dict.is_object() || dict.value("/Subtype", "") != "/Square") continue;
    ++annotations;
    SCOPED_TRACE(key);
    const nlohmann::json& qpdf_rect = dict["/Rect"];
    corvel::Result<corvel::cos::Object> ours = doc->get_object(id_of(key));
    ASSERT_TRUE(ours.has_value()) << ours.error().render();
    const corvel::cos::Object* rect = ours->as_dictionary()->get("Rect");
    ASSERT_TRUE(rect != nullptr && rect->as_array() != nullptr);
    const corvel::cos::Array& written = *rect->as_array();
    ASSERT_EQ(qpdf_rect.size(), 4u) << qpdf_rect.dump();
    ASSERT_EQ(written.size(), 4u);
    double largest = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
      const double value = *written[i].as_number();
      EXPECT_TRUE(std::isfinite(value));
      EXPECT_EQ(qpdf_rect[i].get<double>(), value) << qpdf_rect.dump();
      largest = std::max(largest, std::fabs(value));
    }
    // The moved rectangle, not a copy of the small corner alone.
    EXPECT_GE(largest, least_magnitude) << qpdf_rect.dump();
  }
  EXPECT_EQ(annotations, 1);
}

TEST(ComputedNumbers, HugeAnnotationRectanglesImposeAndResize) {
  struct Input {
    std::string label;
    std::string bytes;
    double least_magnitude;
  };
  std::vector<Input> inputs = {
      {"1e17 as integers", page_with_rect("0 0 100000000000000000 100000000000000000"), 1e17},
      {"1e17 as reals", page_with_rect("0.5 0.5 1e17 100000000000000000.0"), 1e17},
  };
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (findings.found) {
    inputs.push_back({"3.4e38 finding",
                      corvel::testing::read_file(findings.path /
                                                 "real-3-4e38-in-annotation-rect.pdf"),
                      3.4e38});
  }
  for (const Input& input : inputs) {
    for (const char* steps : {"booklet-a5-sra3.json", "resize-a4-bleed.json"}) {
      SCOPED_TRACE(input.label + ", " + steps);
      Job job;
      job.dir.write("in.pdf", input.bytes);
      const std::string steps_path = corvel::testing::project_path("examples") + "/" + steps;
      const auto run = job.impose({"-j", steps_path, "in.pdf", "-o", "out.pdf"});
      ASSERT_EQ(run.status, 0) << run.err;
      const auto out = job.dir.path() / "out.pdf";
      const auto check = corvel::testing::qpdf_check(out);
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
      // Imposed, the annotation is cut to the page it lies on: its numbers
      // are the cut's, which a sheet holds.
      const bool imposed = std::string(steps) == "booklet-a5-sra3.json";
      expect_rects_read_alike(out, imposed ? 0 : input.least_magnitude);
      // The other readers read the file, its annotation and its first sheet.
      const std::string quoted = corvel::testing::quoted(out);
      for (const std::string& command :
           {"pdfinfo " + quoted,
            "pdftoppm -r 10 -f 1 -l 1 -png " + quoted + " " +
                corvel::testing::quoted(job.dir.path() / "sheet"),
            "mutool show " + quoted + " pages",
            "mutool draw -r 10 -o " + corvel::testing::quoted(job.dir.path() / "m%d.png") + " " +
                quoted + " 1"}) {
        const auto reader = corvel::testing::run_tool(command);
        EXPECT_EQ(reader.status, 0) << command << ": " << reader.output;
        EXPECT_EQ(reader.output.find("error"), std::string::npos) << command << ": "
                                                                  << reader.output;
      }
    }
  }
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
}

}  // namespace
}  // namespace cli
