// Nothing of a page prints outside its block, its annotations included,
// end to end through the step runner on every imposing layout: the found
// stamp whose appearance covers more than its page's /CropBox (its page
// paints the MediaBox green and the crop box red, the stamp red) shows no
// colour outside the face's cut blocks, as pdftoppm and mutool draw it;
// and the comments of a real file, whose popups lie off their pages and
// whose notes are drawn into the cells, leave no popup on the sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "manifest/cut_blocks.h"
#include "manifest/manifest.h"
#include "pdf/geometry/rectangle.h"
#include "runner/step_runner.h"
#include "steps/steps_file.h"
#include "support/geometry_pages.h"
#include "support/qpdf_json.h"
#include "support/read_file.h"
#include "support/shared_folder.h"

namespace ops::annotations_on_sheets {
namespace {

using corvel::pdf::Rectangle;

// 2 points a pixel; a pixel this close to a block's edge may take its
// colour from either side.
constexpr int kDpi = 36;
constexpr double kEdge = 3;

// The keys of a Grid, Cards, Monkey, Booklet or Calendar step on portrait
// SRA3, with crop marks; a row's own keys replace them.
constexpr std::string_view kSheetKeys = R"({
  "paperWidth": 907.087, "paperHeight": 1275.591, "center": true,
  "leftMargin": 36, "topMargin": 36, "verticalGutterWidth": 10, "horizontalGutterWidth": 10,
  "cropMarks": true, "centerMarks": false, "lineLength": 14.173, "lineThickness": 0.5,
  "lineDistance": 8.504, "fourColorBlack": false,
  "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0})";

constexpr std::string_view kNupBookKeys = R"({
  "nup": 4, "binding": "saddle", "bindingGutterWidth": 0, "bindingGutterCreep": 0,
  "otherGutterWidth": 17.008, "otherGutterCreep": 0, "creepDir": "outward",
  "direction": "leftToRight", "leftMargin": 28.346, "topMargin": 28.346,
  "cropMarks": true, "centerMarks": false, "lineLength": 14.173, "lineThickness": 0.5,
  "lineDistance": 8.504, "fourColorBlack": false,
  "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0})";

struct Row {
  std::string name;
  std::string before;  // steps before the layout, as JSON objects
  std::string kind;
  std::string keys;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      {"grid", "", "Grid", R"({"columns": 2, "rows": 1})"},
      {"grid turned", R"({"kind": "Shuffle", "pageRange": "1>, 1<"})", "Grid",
       R"({"columns": 1, "rows": 2})"},
      {"grid upside down", R"({"kind": "Shuffle", "pageRange": "1^, 1"})", "Grid",
       R"({"columns": 2, "rows": 1})"},
      {"grid pull from doc", "", "Grid",
       R"({"columns": 2, "rows": 1, "bleeds": "pullFromDoc", "marksInGutters": true})"},
      {"cards", "", "Cards", R"({"columns": 2, "rows": 2, "scale": true})"},
      {"booklet", "", "Booklet",
       R"({"paperWidth": 1275.591, "paperHeight": 907.087, "verticalGutterWidth": 0})"},
      {"nupbook", "", "NupBook", "{}"},
      {"monkey", "", "Monkey", R"({"doubleSided": false})"},
      {"calendar", "", "Calendar", R"({"inputLayout": "fullSheet", "rotateBackCover": false})"},
  };
  return all;
}

// The step runner over `bytes`: the imposed document.
std::optional<InputDoc> imposed(const std::string& bytes, const Row& row) {
  nlohmann::json layout = nlohmann::json::parse(row.kind == "NupBook" ? kNupBookKeys : kSheetKeys);
  layout.update(nlohmann::json::parse(row.keys));
  layout["kind"] = row.kind;
  const std::string text =
      "[" + row.before + (row.before.empty() ? "" : ", ") + layout.dump() + "]";
  auto steps = read_steps_list(text);
  EXPECT_TRUE(steps.has_value()) << steps.error().message() << "\n" << text;
  auto input = make_input_doc(corvel::testing::open_bytes(bytes));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  std::vector<InputDoc> docs;
  if (!steps || !input) return std::nullopt;
  docs.push_back(std::move(*input));
  StickerShapes shapes;
  for (std::size_t i = 0; i < steps->size(); ++i) {
    auto done = run_step((*steps)[i], std::move(docs), nullptr, shapes,
                         [](std::size_t n) { return std::string(n, 'a'); }, [](StepProgress) {}, i);
    EXPECT_TRUE(done.has_value()) << done.error().render();
    if (!done) return std::nullopt;
    docs = std::move(*done);
  }
  EXPECT_EQ(docs.size(), 1U);
  if (docs.size() != 1) return std::nullopt;
  return std::move(docs[0]);
}

std::string folder_of(const std::string& name) {
  std::string folder = "annotations_on_sheets_" + name;
  std::replace(folder.begin(), folder.end(), ' ', '_');
  return folder;
}

struct Face {
  Rectangle media;
  int rotation = 0;
  int width = 0;
  int height = 0;
  std::string rgb;
};

// The faces as `command` renders them into the folder, /Rotate applied,
// with their boxes and turns as pdfinfo reads them.
std::vector<Face> faces_of(const std::filesystem::path& pdf, std::size_t count,
                           const std::string& command) {
  const std::filesystem::path folder = pdf.parent_path() / "faces";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  corvel::testing::run_tool(command + " 2>/dev/null");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.string().size() != b.string().size() ? a.string().size() < b.string().size() : a < b;
  });
  std::vector<Face> faces(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> faces[i].width >> faces[i].height >> max;
    in.get();
    faces[i].rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto pixels =
        static_cast<std::size_t>(faces[i].width) * static_cast<std::size_t>(faces[i].height);
    if (magic != "P6" || faces[i].width <= 0 || faces[i].height <= 0 ||
        faces[i].rgb.size() != 3 * pixels) {
      faces[i] = {};
    }
  }
  const auto info = corvel::testing::run_tool("pdfinfo -box -f 1 -l " + std::to_string(count) +
                                              " " + corvel::testing::quoted(pdf));
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, label;
    std::size_t n = 0;
    if (!(words >> page >> n >> label) || page != "Page" || n < 1 || n > faces.size()) continue;
    if (label == "rot:") words >> faces[n - 1].rotation;
    if (label == "MediaBox:") {
      Rectangle& m = faces[n - 1].media;
      words >> m.x0 >> m.y0 >> m.x1 >> m.y1;
    }
  }
  return faces;
}

// The point of the face's user space at the centre of pixel (col, row).
std::pair<double, double> user_point(const Face& face, int col, int row) {
  const double u = (col + 0.5) * 72.0 / kDpi;
  const double v = (row + 0.5) * 72.0 / kDpi;
  const Rectangle& m = face.media;
  switch (((face.rotation % 360) + 360) % 360) {
    case 90:
      return {m.x0 + v, m.y0 + u};
    case 180:
      return {m.x1 - u, m.y0 + v};
    case 270:
      return {m.x1 - v, m.y1 - u};
    default:
      return {m.x0 + u, m.y1 - v};
  }
}

// The coloured pixels of a face (the pages' red, green and blue; not the
// white paper or the black marks), and those of them outside every block,
// with the first of these.
struct Colours {
  int inside = 0;
  int outside = 0;
  std::string first;
};

Colours colours_of(const Face& face, const std::vector<Rectangle>& blocks) {
  Colours count;
  for (int row = 0; row < face.height; ++row) {
    for (int col = 0; col < face.width; ++col) {
      const std::size_t at =
          3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(face.width) +
               static_cast<std::size_t>(col));
      const int r = static_cast<unsigned char>(face.rgb[at]);
      const int g = static_cast<unsigned char>(face.rgb[at + 1]);
      const int b = static_cast<unsigned char>(face.rgb[at + 2]);
      if (std::max({r, g, b}) - std::min({r, g, b}) < 128) continue;
      const std::pair<double, double> point = user_point(face, col, row);
      const double x = point.first;
      const double y = point.second;
      const bool in_block = std::any_of(blocks.begin(), blocks.end(), [&](const Rectangle& k) {
        return x > k.x0 - kEdge && x < k.x1 + kEdge && y > k.y0 - kEdge && y < k.y1 + kEdge;
      });
      if (in_block) {
        ++count.inside;
      } else if (count.outside++ == 0) {
        count.first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return count;
}

TEST(AnnotationsOnSheets, FoundStampShowsOnlyInItsBlocks) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const std::string bytes =
      corvel::testing::read_file(findings.path / "stamp-annotation-past-cropbox.pdf");
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::optional<InputDoc> output = imposed(bytes, row);
    ASSERT_TRUE(output.has_value());
    ASSERT_FALSE(output->manifest.empty());
    std::vector<std::vector<Rectangle>> blocks;
    for (const ManifestPage& face : output->manifest) {
      blocks.emplace_back();
      for (const CutBlock& block : face.cut_blocks) {
        blocks.back().push_back(block_bounds(block));
      }
    }
    const auto pdf = testing::saved(*output, folder_of(row.name));
    const std::string quoted = corvel::testing::quoted(pdf);
    const std::string faces = corvel::testing::quoted(pdf.parent_path() / "faces");
    for (const std::string& command : {"pdftoppm -aa no -aaVector no -r " + std::to_string(kDpi) +
                                           " " + quoted + " " + faces + "/f",
                                       "mutool draw -q -A 0 -r " + std::to_string(kDpi) +
                                           " -c rgb -o " + faces + "/f%d.ppm " + quoted}) {
      SCOPED_TRACE(command);
      const std::vector<Face> rendered = faces_of(pdf, blocks.size(), command);
      ASSERT_EQ(rendered.size(), blocks.size());
      int inside = 0;
      for (std::size_t f = 0; f < rendered.size(); ++f) {
        SCOPED_TRACE("face " + std::to_string(f + 1));
        ASSERT_GT(rendered[f].width, 0);
        const Colours count = colours_of(rendered[f], blocks[f]);
        EXPECT_EQ(count.outside, 0) << "first at " << count.first;
        inside += count.inside;
      }
      EXPECT_GT(inside, 0);
    }
  }
}

// Every annotation on a sheet lies on its MediaBox; no popup stays whose
// parent is not on the same sheet, and no /Popup names one that is not.
TEST(AnnotationsOnSheets, CorpusPopupsGoWithTheirParents) {
  const corvel::testing::SharedPath corpus = corvel::testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  const std::string bytes = corvel::testing::read_file(corpus.path / "comment-annotation-out.pdf");
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::optional<InputDoc> output = imposed(bytes, row);
    ASSERT_TRUE(output.has_value());
    const auto pdf = testing::saved(*output, folder_of("popups " + row.name));
    const corvel::testing::QpdfJson json(pdf);
    ASSERT_TRUE(json.ok());
    for (const std::string& page : json.pages()) {
      SCOPED_TRACE(page);
      const std::vector<double> media = json.numbers(json.at(json.object(page), "/MediaBox"));
      ASSERT_EQ(media.size(), 4U);
      const nlohmann::json annots = json.object(page)["/Annots"];
      std::vector<std::string> refs;
      if (annots.is_array()) {
        for (const auto& ref : annots) refs.push_back(ref.get<std::string>());
      }
      const auto on_sheet = [&refs](const nlohmann::json& ref) {
        return ref.is_string() &&
               std::find(refs.begin(), refs.end(), ref.get<std::string>()) != refs.end();
      };
      for (const std::string& ref : refs) {
        const nlohmann::json annotation = json.object(ref);
        const std::vector<double> rect = json.numbers(json.at(annotation, "/Rect"));
        ASSERT_EQ(rect.size(), 4U) << ref;
        EXPECT_TRUE(rect[0] >= media[0] && rect[1] >= media[1] && rect[2] <= media[2] &&
                    rect[3] <= media[3])
            << ref;
        if (annotation.value("/Subtype", "") == "/Popup") {
          EXPECT_TRUE(on_sheet(annotation["/Parent"])) << ref << " without its parent";
        }
        if (annotation.contains("/Popup")) {
          EXPECT_TRUE(on_sheet(annotation["/Popup"])) << ref;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ops::annotations_on_sheets
