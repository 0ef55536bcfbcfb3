#pragma once
// Pages turned by the geometry steps against an oracle: the same file with
// its annotations flattened into its content by qpdf, turned by the same
// step, both rendered by pdftoppm and by MuPDF and their pixels compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/nudge.h"
#include "geometry/rotate.h"
#include "support/geometry_pages.h"
#include "support/read_file.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// Grey pixels of one page as a reader shows it (its crop box), rows from
// the top.
struct TurnedView {
  int width = 0;
  int height = 0;
  std::string pixels;
};

inline TurnedView turned_view(const std::filesystem::path& pdf, int page, bool mupdf) {
  const std::string n = std::to_string(page);
  const std::string command =
      mupdf ? "mutool draw -q -r 72 -c gray -F pgm -o - " + corvel::testing::quoted(pdf) + " " + n
            : "pdftoppm -q -gray -cropbox -r 72 -f " + n + " -l " + n + " " +
                  corvel::testing::quoted(pdf);
  const auto run = corvel::testing::run_tool("{ " + command + " 2>/dev/null; }");
  std::istringstream in(run.output);
  std::string magic;
  int max = 0;
  TurnedView view;
  in >> magic >> view.width >> view.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || view.width <= 0 || view.height <= 0) return {};
  view.pixels = run.output.substr(static_cast<std::size_t>(in.tellg()));
  return view;
}

inline int ink_of(const TurnedView& view) {
  int ink = 0;
  for (char c : view.pixels) ink += static_cast<unsigned char>(c) < 100 ? 1 : 0;
  return ink;
}

// Pixels that differ by more than a quarter of the range.
inline int pixels_apart(const TurnedView& a, const TurnedView& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
  int apart = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int delta =
        static_cast<unsigned char>(a.pixels[i]) - static_cast<unsigned char>(b.pixels[i]);
    apart += delta > 64 || delta < -64 ? 1 : 0;
  }
  return apart;
}

using TurnStep = std::function<corvel::Result<InputDoc>(InputDoc)>;

struct TurnCase {
  const char* name;
  TurnStep step;
};

inline TurnStep rotate_by(double degrees) {
  return [degrees](InputDoc in) { return rotate_pages(std::move(in), {degrees, "all"}); };
}

inline TurnStep nudge_by(double degrees) {
  return [degrees](InputDoc in) {
    return nudge_pages(std::move(in), NudgeValues{{Nudge{NudgeRotate{degrees}, "all"}}});
  };
}

// Runs each step on `bytes` and on `bytes` with its annotations flattened
// by qpdf (its options `flatten`); the pages of both must look the same
// in both readers. Returns
// the ink of each page of ours, in pdftoppm, step by step.
inline std::vector<std::vector<int>> turned_as_flattened(
    const std::string& bytes, int pages, const std::string& label,
    const std::vector<TurnCase>& cases, const std::string& flatten = "--flatten-annotations=all") {
  std::vector<std::vector<int>> inks;
  const auto dir = corvel::testing::fresh_dir(label);
  corvel::testing::write_file(dir / "source.pdf", bytes);
  const auto flattened = corvel::testing::run_tool("qpdf " + flatten + " " +
                                                   corvel::testing::quoted(dir / "source.pdf") +
                                                   " " + corvel::testing::quoted(dir / "flat.pdf"));
  EXPECT_EQ(flattened.status, 0) << flattened.output;
  const std::string flat = corvel::testing::read_file(dir / "flat.pdf");
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    inks.emplace_back();
    auto ours = c.step(std::move(*make_input_doc(corvel::testing::open_bytes(bytes))));
    auto oracle = c.step(std::move(*make_input_doc(corvel::testing::open_bytes(flat))));
    if (!ours || !oracle) {
      ADD_FAILURE() << "the step failed";
      continue;
    }
    const auto ours_path = testing::saved(*ours, label + "_" + c.name);
    const auto oracle_path = testing::saved(*oracle, label + "_flat_" + c.name);
    for (int page = 1; page <= pages; ++page) {
      for (const bool mupdf : {false, true}) {
        SCOPED_TRACE("page " + std::to_string(page) + (mupdf ? " mupdf" : " poppler"));
        const TurnedView got = turned_view(ours_path, page, mupdf);
        const TurnedView want = turned_view(oracle_path, page, mupdf);
        EXPECT_GT(want.width, 0);
        // Edges fall on other pixels where the two draw by other matrices.
        const int edges = (want.width + want.height) / 10;
        EXPECT_LE(pixels_apart(got, want), edges);
        EXPECT_NEAR(ink_of(got), ink_of(want), edges);
        if (!mupdf) inks.back().push_back(ink_of(got));
      }
    }
  }
  return inks;
}

}  // namespace ops::testing
