// Numbers read from an input reach the output as read: a real of any size
// stays a real that every reader reads, and an integer that a 64-bit float
// does not hold is refused rather than written as another.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "impose_job.h"
#include "run_program.h"
#include "support/pdf_builder.h"
#include "support/shared_folder.h"
#include "support/test_paths.h"
#include "support/tool_oracle.h"

namespace cli {
namespace {

using testing::Job;

// The largest float, as a real file writes it in an image's /Decode.
const std::string kLargestFloat = "340282346600000016151267322115014000640.000000";

// Two A5 pages sharing a 2 x 2 RGB image whose third component decodes
// from minus to plus the largest float.
std::string pages_with_wide_decode() {
  corvel::cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (std::uint32_t page : {3u, 4u}) {
    b.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 5 0 R "
                   "/Resources << /XObject << /Im0 6 0 R >> >> >>");
  }
  b.stream(5, "", "q 200 0 0 200 100 300 cm /Im0 Do Q");
  b.stream(6,
           "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
           "/BitsPerComponent 8 /Decode [0 1 0 1 -" + kLargestFloat + " " + kLargestFloat + "]",
           std::string(12, '\x7f'));
  const auto xref = b.xref_table();
  b.trailer("<< /Size 7 /Root 1 0 R >>", xref);
  return b.data();
}

// The /Decode arrays of a file as qpdf reads them.
std::vector<nlohmann::json> decode_arrays(const std::filesystem::path& file) {
  const auto run = corvel::testing::run_tool("qpdf --json=2 " + corvel::testing::quoted(file));
  const nlohmann::json json = nlohmann::json::parse(run.output, nullptr, false);
  std::vector<nlohmann::json> found;
  if (json.is_discarded()) return found;
  for (const auto& [ref, object] : json["qpdf"][1].items()) {
    if (!object.contains("stream")) continue;
    const nlohmann::json& dict = object["stream"]["dict"];
    if (dict.contains("/Decode")) found.push_back(dict["/Decode"]);
  }
  return found;
}

TEST(NumbersAsRead, TheLargestFloatImposesAndReadsBackTheSame) {
  const double largest = 340282346600000016151267322115014000640.0;
  for (const char* steps : {"booklet-a5-sra3.json", "grid-2up-a4.json", "split-every-10.json"}) {
    SCOPED_TRACE(steps);
    Job job;
    job.dir.write("in.pdf", pages_with_wide_decode());
    const std::string steps_path = corvel::testing::project_path("examples") + "/" + steps;
    const auto run = job.impose({"-j", steps_path, "in.pdf", "-o", "out.pdf"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto out = job.dir.path() / "out.pdf";
    const auto check = corvel::testing::qpdf_check(out);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const std::vector<nlohmann::json> decodes = decode_arrays(out);
    ASSERT_EQ(decodes.size(), 1u);
    const nlohmann::json& decode = decodes[0];
    ASSERT_EQ(decode.size(), 6u) << decode.dump();
    EXPECT_TRUE(decode[4].is_number_float() && decode[5].is_number_float()) << decode.dump();
    EXPECT_EQ(decode[4].get<double>(), -largest);
    EXPECT_EQ(decode[5].get<double>(), largest);
    // The other readers read the file and draw its first sheet.
    const std::string quoted = corvel::testing::quoted(out);
    for (const std::string& command :
         {"pdfinfo " + quoted, "pdftoppm -r 10 -f 1 -l 1 -png " + quoted + " " +
                                   corvel::testing::quoted(job.dir.path() / "sheet"),
          "mutool show " + quoted + " trailer"}) {
      const auto reader = corvel::testing::run_tool(command + " 2>&1");
      EXPECT_EQ(reader.status, 0) << command << ": " << reader.output;
    }
  }
}

TEST(NumbersAsRead, AnIntegerJustPast2To53IsRefusedNotRounded) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  Job job;
  std::filesystem::copy_file(findings.path / "integer-just-past-2-53.pdf",
                             job.dir.path() / "in.pdf");
  const std::string reverse = corvel::testing::project_path("examples") + "/reverse.json";
  const auto run = job.impose({"-j", reverse, "in.pdf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("holds the number 9007199254740993, an integer beyond the "
                         "±9007199254740992 that is written back as read; it is not written"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(job.files(), std::set<std::string>{"in.pdf"});
}

}  // namespace
}  // namespace cli
