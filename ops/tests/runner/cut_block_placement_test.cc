// The cut blocks of an imposed face lie where its pages are drawn, end to
// end through the step runner and read back by the outside tools: on every
// imposing layout, with pages whose TrimBox reaches past what they show,
// pages cropped into their trim, blank pages of another shape than their
// slot and a small crop box on a large page, every block of a face lies on
// the sheet's MediaBox and inside its TrimBox, no two blocks of a face
// overlap, and each block covers the cut area of its page(s) and nothing
// of what lies outside it. Each page paints its MediaBox mid-grey and its
// cut area black (the found files: green, and red or blue), so a block
// holds no grey pixel and every black pixel lies in a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "manifest/manifest.h"
#include "pdf/geometry/rectangle.h"
#include "runner/step_runner.h"
#include "steps/steps_file.h"
#include "support/geometry_pages.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/warning_log.h"

namespace ops {
namespace {

using corvel::pdf::Rectangle;

constexpr double kA5Width = 419.528;
constexpr double kA5Height = 595.276;

// The renders are coarse (36 dpi: 2 points a pixel), so a block is held
// to its pixels this far in from its edges and out past them. They are not
// smoothed: black beside white would blend into the grey of a bleed.
constexpr int kDpi = 36;
constexpr double kEdge = 3;

std::string numbers(const Rectangle& r) {
  std::ostringstream out;
  out << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
  return out.str();
}

// A page that paints its MediaBox mid-grey and `cut` black; `boxes` are
// its dictionary's boxes.
testing::PageDef painted(const Rectangle& media, const Rectangle& cut, const std::string& boxes) {
  std::ostringstream content;
  content << "0.5 g " << media.x0 << " " << media.y0 << " " << media.width() << " "
          << media.height() << " re f 0 g " << cut.x0 << " " << cut.y0 << " " << cut.width() << " "
          << cut.height() << " re f";
  return {"/MediaBox [" + numbers(media) + "] " + boxes, content.str()};
}

// Eight A5 pages whose TrimBox is the whole page and whose CropBox shows
// less: the cut area is the crop box.
std::string trim_past_crop() {
  const Rectangle media{0, 0, kA5Width, kA5Height};
  const Rectangle crop{40, 80, 379.528, 515.276};
  corvel::testing::PageTreeFile file;
  return testing::pages_file(
      file, std::vector<testing::PageDef>(
                8, painted(media, crop,
                           "/TrimBox [" + numbers(media) + "] /CropBox [" + numbers(crop) + "]")));
}

// Eight A5 pages with a TrimBox 30 points in from the edges, to be cropped
// by more than that.
std::string trim_inside() {
  const Rectangle media{0, 0, kA5Width, kA5Height};
  const Rectangle trim{30, 30, kA5Width - 30, kA5Height - 30};
  corvel::testing::PageTreeFile file;
  return testing::pages_file(
      file,
      std::vector<testing::PageDef>(8, painted(media, trim, "/TrimBox [" + numbers(trim) + "]")));
}

// A landscape A4 page and seven A5 pages, each with a TrimBox 9 points in
// (a 3 mm bleed).
std::string landscape_first() {
  std::vector<testing::PageDef> pages;
  for (int i = 0; i < 8; ++i) {
    const Rectangle media =
        i == 0 ? Rectangle{0, 0, 841.89, kA5Height} : Rectangle{0, 0, kA5Width, kA5Height};
    const Rectangle trim{9, 9, media.x1 - 9, media.y1 - 9};
    pages.push_back(painted(media, trim, "/TrimBox [" + numbers(trim) + "]"));
  }
  corvel::testing::PageTreeFile file;
  return testing::pages_file(file, pages);
}

// One 900 x 900 page that shows only its lower-left 225 x 225.
std::string small_crop() {
  const Rectangle media{0, 0, 900, 900};
  const Rectangle crop{0, 0, 225, 225};
  corvel::testing::PageTreeFile file;
  return testing::pages_file(file, {painted(media, crop, "/CropBox [" + numbers(crop) + "]")});
}

// The keys of a Grid, Cards, Monkey, Booklet or Calendar step on portrait
// SRA3; a row's own keys replace them.
constexpr std::string_view kSheetKeys = R"({
  "paperWidth": 907.087, "paperHeight": 1275.591, "center": true,
  "leftMargin": 36, "topMargin": 36, "verticalGutterWidth": 10, "horizontalGutterWidth": 10,
  "cropMarks": false, "centerMarks": false, "lineLength": 14.173, "lineThickness": 0.5,
  "lineDistance": 8.504, "fourColorBlack": true,
  "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0})";

// A booklet of one saddle on landscape SRA3, its pages meeting at the fold.
constexpr std::string_view kBookletKeys = R"({
  "paperWidth": 1275.591, "paperHeight": 907.087, "sheetsPerSaddle": 0,
  "verticalGutterWidth": 0})";

constexpr std::string_view kNupBookKeys = R"({
  "nup": 4, "binding": "saddle", "bindingGutterWidth": 0, "bindingGutterCreep": 0,
  "otherGutterWidth": 17.008, "otherGutterCreep": 0, "creepDir": "outward",
  "direction": "leftToRight", "leftMargin": 28.346, "topMargin": 28.346,
  "cropMarks": true, "centerMarks": false, "lineLength": 14.173, "lineThickness": 0.5,
  "lineDistance": 8.504, "fourColorBlack": true,
  "bleeds": "noBleeds", "fixedBleedLeft": 0, "fixedBleedTop": 0})";

// The steps of a row: `before` (steps as JSON objects, comma-separated)
// and then the layout of kind `kind` with `keys` over its shared keys.
std::vector<OpValues> steps_of(const std::string& before, const std::string& kind,
                               const std::string& keys) {
  nlohmann::json layout = nlohmann::json::parse(kind == "NupBook" ? kNupBookKeys : kSheetKeys);
  if (kind == "Booklet") layout.update(nlohmann::json::parse(kBookletKeys));
  layout.update(nlohmann::json::parse(keys));
  layout["kind"] = kind;
  const std::string text = "[" + before + (before.empty() ? "" : ", ") + layout.dump() + "]";
  auto steps = read_steps_list(text);
  EXPECT_TRUE(steps.has_value()) << steps.error().message() << "\n" << text;
  return steps ? std::move(*steps) : std::vector<OpValues>{};
}

// What one face of a sheet is, as pdfinfo reads it.
struct SheetInfo {
  Rectangle media;
  Rectangle trim;
  int rotation = 0;
};

std::vector<SheetInfo> sheet_infos(const std::filesystem::path& pdf, std::size_t pages) {
  const auto run = corvel::testing::run_tool("pdfinfo -box -f 1 -l " + std::to_string(pages) + " " +
                                             corvel::testing::quoted(pdf));
  std::vector<SheetInfo> sheets(pages);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, label;
    std::size_t n = 0;
    if (!(words >> page >> n >> label) || page != "Page" || n < 1 || n > pages) continue;
    SheetInfo& sheet = sheets[n - 1];
    if (label == "rot:") words >> sheet.rotation;
    Rectangle* box = label == "MediaBox:"  ? &sheet.media
                     : label == "TrimBox:" ? &sheet.trim
                                           : nullptr;
    if (box != nullptr) words >> box->x0 >> box->y0 >> box->x1 >> box->y1;
  }
  return sheets;
}

// A face rendered in colour as a viewer shows it, /Rotate applied.
struct Render {
  int width = 0;
  int height = 0;
  std::string rgb;
};

std::vector<Render> render_faces(const std::filesystem::path& pdf) {
  const std::filesystem::path root = pdf.parent_path() / "face";
  corvel::testing::run_tool("pdftoppm -aa no -aaVector no -r " + std::to_string(kDpi) + " " +
                            corvel::testing::quoted(pdf) + " " + corvel::testing::quoted(root));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(pdf.parent_path())) {
    if (entry.path().extension() == ".ppm") files.push_back(entry.path());
  }
  // pdftoppm pads the page numbers to one width.
  std::sort(files.begin(), files.end());
  std::vector<Render> faces;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    Render r;
    std::string magic;
    int max = 0;
    in >> magic >> r.width >> r.height >> max;
    in.get();
    r.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (magic != "P6" || max != 255 ||
        r.rgb.size() !=
            3 * static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height)) {
      r = {};
    }
    faces.push_back(std::move(r));
  }
  return faces;
}

// What a pixel shows: the part of a page outside its cut area (mid-grey,
// or green), its cut area (black, or red or blue), or anything else (the
// white sheet, a blank page, marks).
enum class Paint { Outside, Cut, Other };

Paint paint_of(int r, int g, int b) {
  const auto near = [](int v, int want) { return v >= want - 40 && v <= want + 40; };
  if (near(r, 128) && near(g, 128) && near(b, 128)) return Paint::Outside;
  if (near(r, 0) && near(g, 255) && near(b, 0)) return Paint::Outside;
  if (near(r, 0) && near(g, 0) && (near(b, 0) || near(b, 255))) return Paint::Cut;
  if (near(r, 255) && near(g, 0) && near(b, 0)) return Paint::Cut;
  return Paint::Other;
}

// The point of the page's user space at the centre of pixel (col, row) of
// its render, /Rotate undone.
std::pair<double, double> user_point(const SheetInfo& sheet, int col, int row) {
  const double u = (col + 0.5) * 72.0 / kDpi;
  const double v = (row + 0.5) * 72.0 / kDpi;
  const Rectangle& m = sheet.media;
  switch (((sheet.rotation % 360) + 360) % 360) {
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

bool holds(const Rectangle& r, double x, double y, double by) {
  return x > r.x0 - by && x < r.x1 + by && y > r.y0 - by && y < r.y1 + by;
}

// The paint of every pixel of a face, rows from the top.
std::vector<Paint> paints_of(const Render& face) {
  std::vector<Paint> paints;
  paints.reserve(face.rgb.size() / 3);
  for (std::size_t at = 0; at + 2 < face.rgb.size(); at += 3) {
    paints.push_back(paint_of(static_cast<unsigned char>(face.rgb[at]),
                              static_cast<unsigned char>(face.rgb[at + 1]),
                              static_cast<unsigned char>(face.rgb[at + 2])));
  }
  return paints;
}

// The pixel rule on one face: the grey pixels that lie in a block and the
// black pixels that lie outside every block, with the first of each. A
// pixel counts only with its own paint all around it: crop marks render
// one pixel wide and as black as a cut area, and where two pages meet, a
// pixel on the seam may show the grey that the edge of a page's black
// leaves uncovered at this resolution.
struct PixelCount {
  int black = 0;  // all the black pixels that count
  int grey_in = 0;
  int black_out = 0;
  int white_in = 0;  // what an added blank page shows in its block
  int marks_in = 0;  // lines one pixel wide, which only marks draw
  std::string first;

  std::string faults(bool blanks, bool marks_only = false) const {
    if (grey_in == 0 && black_out == 0 && marks_in == 0 && (blanks || white_in == 0)) return "";
    if (marks_only) return marks_in == 0 ? "" : std::to_string(marks_in) + " mark pixels:" + first;
    return std::to_string(grey_in) + " grey pixels in blocks, " + std::to_string(black_out) +
           " black pixels outside them, " + std::to_string(white_in) + " white pixels and " +
           std::to_string(marks_in) + " mark pixels in them:" + first;
  }
};

// Where a block spans a fold, the margins of the pages folded together lie
// inside it: a grey pixel there is no fault when the block goes on past it
// on both sides, along the row or the column, to something else than grey
// (a cut area, or a blank page). Grey at a block's side runs out of the
// block instead.
PixelCount count_pixels(const Render& face, const SheetInfo& sheet,
                        const std::vector<Rectangle>& blocks, bool folds) {
  const std::vector<Paint> paints = paints_of(face);
  const auto paint = [&](int col, int row) {
    if (col < 0 || row < 0 || col >= face.width || row >= face.height) return Paint::Other;
    return paints[static_cast<std::size_t>(row) * static_cast<std::size_t>(face.width) +
                  static_cast<std::size_t>(col)];
  };
  const auto solid = [&](int col, int row, Paint p) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (paint(col + dx, row + dy) != p) return false;
      }
    }
    return true;
  };
  // Whether walking from (col, row) by (dc, dr) over grey reaches another
  // paint while still in `block`.
  const auto ends_in_block = [&](int col, int row, int dc, int dr, const Rectangle& block) {
    for (;;) {
      col += dc;
      row += dr;
      const auto [x, y] = user_point(sheet, col, row);
      if (!holds(block, x, y, 0)) return false;
      if (paint(col, row) != Paint::Outside) return true;
    }
  };
  const auto between_folded_pages = [&](int col, int row, double x, double y) {
    for (const Rectangle& b : blocks) {
      if (!holds(b, x, y, -kEdge)) continue;
      const bool across = ends_in_block(col, row, -1, 0, b) && ends_in_block(col, row, 1, 0, b);
      const bool down = ends_in_block(col, row, 0, -1, b) && ends_in_block(col, row, 0, 1, b);
      if (!across && !down) return false;
    }
    return true;
  };
  const auto dark = [&](int col, int row) { return paint(col, row) == Paint::Cut; };
  PixelCount count;
  std::ostringstream first;
  for (int row = 0; row < face.height; ++row) {
    for (int col = 0; col < face.width; ++col) {
      const Paint p = paint(col, row);
      const bool line = p == Paint::Cut && ((!dark(col - 1, row) && !dark(col + 1, row)) ||
                                            (!dark(col, row - 1) && !dark(col, row + 1)));
      const bool counts = solid(col, row, p);
      if (!line && !counts) continue;
      const auto [x, y] = user_point(sheet, col, row);
      const auto in_block = [&, x = x, y = y](double by) {
        return std::any_of(blocks.begin(), blocks.end(),
                           [&](const Rectangle& b) { return holds(b, x, y, by); });
      };
      if (line && in_block(-kEdge) && count.marks_in++ == 0) {
        first << " a mark at (" << x << ", " << y << ") in a block;";
      }
      if (!counts) continue;
      if (p == Paint::Other && in_block(-kEdge) && count.white_in++ == 0) {
        first << " white at (" << x << ", " << y << ") in a block;";
      }
      if (p == Paint::Outside && in_block(-kEdge) &&
          !(folds && between_folded_pages(col, row, x, y)) && count.grey_in++ == 0) {
        first << " grey at (" << x << ", " << y << ") in a block;";
      }
      if (p != Paint::Cut) continue;
      ++count.black;
      if (!in_block(kEdge) && count.black_out++ == 0) {
        first << " black at (" << x << ", " << y << ") in no block;";
      }
    }
  }
  count.first = first.str();
  return count;
}

// Where a block lies on its page: the bounds of its rectangle's corners.
Rectangle bounds_of(const CutBlock& block) {
  const BlockTrf& t = block.trf;
  Rectangle r{t.e, t.f, t.e, t.f};
  for (const auto& [u, v] : {std::pair{block.size.width, 0.0},
                             {0.0, block.size.height},
                             {block.size.width, block.size.height}}) {
    const double x = t.a * u + t.c * v + t.e;
    const double y = t.b * u + t.d * v + t.f;
    r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
  }
  return r;
}

std::string blocks_text(const std::vector<Rectangle>& blocks) {
  std::string out;
  for (const Rectangle& b : blocks) out += " [" + numbers(b) + "]";
  return out;
}

// What the pixels must show of a row's blocks.
enum class Pixels {
  CutAreas,         // every block covers cut area alone
  CutAreasOrBlank,  // a block may cover a blank page a step added
  Unchecked,        // "fixed" bleeds: the user chooses the block
  MarksOnly,        // only that no mark lies in a block: a centre mark's
                    // cross renders as black as a cut area
};

// What else a row's faces must show.
struct Expect {
  bool folds = false;     // blocks span folds (see count_pixels)
  bool one_size = false;  // pages of one shape: every block has one size
};

std::string size_text(const CutBlock& block) {
  std::ostringstream out;
  out << std::round(block.size.width * 1000) / 1000 << " x "
      << std::round(block.size.height * 1000) / 1000;
  return out.str();
}

// The placement rules on every face of the saved output.
void expect_blocks_where_drawn(InputDoc& output, const std::string& folder, Pixels rule,
                               const Expect& expect) {
  const bool pixels = rule != Pixels::Unchecked;
  const std::size_t faces = output.manifest.size();
  ASSERT_GT(faces, 0U);
  std::vector<std::vector<Rectangle>> blocks;
  std::set<std::string> sizes;
  for (const ManifestPage& face : output.manifest) {
    blocks.emplace_back();
    for (const CutBlock& block : face.cut_blocks) {
      blocks.back().push_back(bounds_of(block));
      sizes.insert(size_text(block));
    }
  }
  if (expect.one_size) {
    EXPECT_EQ(sizes.size(), 1U) << "block sizes:"
                                << std::accumulate(sizes.begin(), sizes.end(), std::string(),
                                                   [](std::string all, const std::string& one) {
                                                     return all + " [" + one + "]";
                                                   });
  }
  const auto path = testing::saved(output, folder);
  const std::vector<SheetInfo> sheets = sheet_infos(path, faces);
  const std::vector<Render> renders = pixels ? render_faces(path) : std::vector<Render>{};
  if (pixels) {
    ASSERT_EQ(renders.size(), faces);
  }
  int black = 0;
  for (std::size_t f = 0; f < faces; ++f) {
    SCOPED_TRACE("face " + std::to_string(f + 1) + ", blocks" + blocks_text(blocks[f]));
    const SheetInfo& sheet = sheets[f];
    ASSERT_GT(sheet.media.width(), 0);
    EXPECT_FALSE(blocks[f].empty());
    for (const Rectangle& b : blocks[f]) {
      for (const auto& [name, box] :
           {std::pair{"MediaBox", sheet.media}, {"TrimBox", sheet.trim}}) {
        EXPECT_TRUE(holds(box, b.x0, b.y0, 0.01) && holds(box, b.x1, b.y1, 0.01))
            << "block [" << numbers(b) << "] past the sheet's " << name << " [" << numbers(box)
            << "]";
      }
    }
    for (std::size_t i = 0; i < blocks[f].size(); ++i) {
      for (std::size_t j = i + 1; j < blocks[f].size(); ++j) {
        const Rectangle& a = blocks[f][i];
        const Rectangle& b = blocks[f][j];
        const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        EXPECT_FALSE(w > 0 && h > 0 && w * h > 0.01)
            << "blocks [" << numbers(a) << "] and [" << numbers(b) << "] overlap";
      }
    }
    if (pixels) {
      ASSERT_GT(renders[f].width, 0);
      const PixelCount count = count_pixels(renders[f], sheet, blocks[f], expect.folds);
      EXPECT_EQ(count.faults(rule == Pixels::CutAreasOrBlank, rule == Pixels::MarksOnly), "");
      black += count.black;
    }
  }
  // The renders show the cut areas: a render of nothing breaks no rule.
  if (pixels) {
    EXPECT_GT(black, 0);
  }
}

InputDoc input_of(const std::string& bytes) {
  auto input = make_input_doc(corvel::testing::open_bytes(bytes));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  return std::move(*input);
}

struct Row {
  std::string name;
  std::function<std::string()> input;  // the bytes of the input file
  std::string before;                  // steps before the layout
  std::string kind;
  std::string keys;
  Pixels pixels = Pixels::CutAreas;
  Expect expect = {};
};

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<OpValues> steps = steps_of(row.before, row.kind, row.keys);
    ASSERT_FALSE(steps.empty());
    std::vector<InputDoc> docs;
    docs.push_back(input_of(row.input()));
    testing::WarningLog log;
    StickerShapes shapes;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      auto done = run_step(
          steps[i], std::move(docs), nullptr, shapes,
          [](std::size_t n) { return std::string(n, 'a'); }, [](StepProgress) {}, i);
      ASSERT_TRUE(done.has_value()) << done.error().render();
      docs = std::move(*done);
    }
    // Pages larger than their cell are cut off wherever the sheet ends;
    // every row's pages fit.
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
    ASSERT_EQ(docs.size(), 1U);
    std::string folder = "cut_blocks_" + row.name;
    std::replace_if(
        folder.begin(), folder.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    expect_blocks_where_drawn(docs[0], folder, row.pixels, row.expect);
  }
}

constexpr std::string_view kCrop60 =
    R"({"kind": "Crop", "top": 60, "left": 60, "bottom": 60, "right": 60, "pageRange": "all"})";
constexpr std::string_view kBlankFirst = R"({"kind": "Shuffle", "pageRange": "x, 2-8"})";
constexpr std::string_view kFullSheet = R"({"inputLayout": "fullSheet", "rotateBackCover": false})";

TEST(CutBlockPlacement, BlocksLieWherePagesAreDrawn) {
  const std::string crop = std::string(kCrop60);
  const std::string blank = std::string(kBlankFirst);
  const std::string full_sheet = std::string(kFullSheet);
  const Pixels blanks = Pixels::CutAreasOrBlank;
  const std::vector<Row> rows = {
      {"grid, trim past the crop box", trim_past_crop, "", "Grid", R"({"columns": 2, "rows": 2})"},
      {"grid, crop into the trim", trim_inside, crop, "Grid",
       R"({"columns": 2, "rows": 2, "cropMarks": true})"},
      // Backs against the right margin, mirrored.
      {"grid, blank of another shape", landscape_first, blank, "Grid",
       R"({"columns": 2, "rows": 2, "center": false, "cropMarks": true, "bleeds": "pullFromDoc"})",
       blanks},
      // Three positions of the front and all of the back are blank cells
      // under the marks.
      {"grid, small crop", small_crop, "", "Grid",
       R"({"columns": 2, "rows": 2, "cropMarks": true})", blanks},
      // Every page turned a quarter turn, on landscape paper.
      {"grid, turned pages", trim_past_crop, R"({"kind": "Shuffle", "pageRange": "(all)>"})",
       "Grid", R"({"paperWidth": 1275.591, "paperHeight": 907.087, "columns": 2, "rows": 2})"},
      {"grid scaled, blank of another shape", landscape_first, blank, "Grid",
       R"({"columns": 2, "rows": 2, "scale": true, "preserveAspectRatio": true})", blanks},
      {"grid scaled, trim past the crop box", trim_past_crop, "", "Grid",
       R"({"columns": 2, "rows": 2, "scale": true, "preserveAspectRatio": true,
           "bleeds": "pullFromDoc"})"},
      {"grid, fixed bleeds", trim_past_crop, "", "Grid",
       R"({"columns": 2, "rows": 2, "bleeds": "fixed", "fixedBleedLeft": 9, "fixedBleedTop": 9})",
       Pixels::Unchecked},
      {"cards scaled, trim past the crop box", trim_past_crop, "", "Cards",
       R"({"columns": 3, "rows": 2, "scale": true})"},
      {"cards scaled, crop into the trim", trim_inside, crop, "Cards",
       R"({"columns": 3, "rows": 2, "scale": true, "cropMarks": true})"},
      {"booklet, trim past the crop box", trim_past_crop, "", "Booklet", "{}"},
      {"booklet, pull from doc", trim_past_crop, "", "Booklet", R"({"bleeds": "pullFromDoc"})"},
      {"booklet scaled, blank of another shape", landscape_first, blank, "Booklet",
       R"({"scale": true, "cropMarks": true, "bleeds": "pullFromDoc"})", blanks},
      {"booklet, small crop", small_crop, "", "Booklet", R"({"cropMarks": true})", blanks},
      {"nupbook, small crop", small_crop, "", "NupBook", "{}", blanks},
      {"nupbook, crop into the trim", trim_inside, crop, "NupBook", "{}"},
      {"nupbook, blank of another shape", landscape_first, blank, "NupBook",
       R"({"bleeds": "pullFromDoc"})", blanks},
      {"nupbook, fixed bleeds", trim_past_crop, "", "NupBook",
       R"({"bleeds": "fixed", "fixedBleedLeft": 9, "fixedBleedTop": 9})", Pixels::Unchecked},
      // Double-sided: one layout for every sheet, a page turned to fit.
      {"monkey, trim past the crop box", trim_past_crop, "", "Monkey", "{}"},
      // One-sided: each sheet packed with its own pages, of mixed sizes.
      {"monkey one-sided, blank of another shape", landscape_first, blank, "Monkey",
       R"({"doubleSided": false})", blanks},
      // Double-sided, mixed sizes: fronts and backs share one layout, and
      // an empty position takes the room of the page behind it.
      {"monkey, mixed sizes", landscape_first, "", "Monkey", "{}"},
      {"monkey, blank of another shape under marks", landscape_first, blank, "Monkey",
       R"({"cropMarks": true})", blanks},
      // The months past the eighth page are blank.
      {"calendar, trim past the crop box", trim_past_crop, "", "Calendar", full_sheet, blanks},
      {"calendar, crop into the trim", trim_inside, crop, "Calendar", full_sheet, blanks},
  };
  run_rows(rows);
}

// The found files paint their MediaBox green and their cut area red or
// blue.
TEST(CutBlockPlacement, FoundFiles) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const auto found = [&findings](const std::string& name) {
    return [path = findings.path / name] { return corvel::testing::read_file(path); };
  };
  const std::vector<Row> rows = {
      {"found booklet, trim past the crop box", found("trimbox-past-cropbox.pdf"), "", "Booklet",
       R"({"cropMarks": true})"},
      {"found nupbook, small crop", found("small-cropbox-on-large-mediabox.pdf"), "", "NupBook",
       "{}", Pixels::CutAreasOrBlank},
      {"found monkey, landscape first page", found("landscape-first-page-a5-rest.pdf"), "",
       "Monkey", R"({"doubleSided": false})"},
      {"found monkey double-sided, landscape first page",
       found("landscape-first-page-a5-rest.pdf"), "", "Monkey", "{}"},
      {"found grid, blank of another shape", found("landscape-first-page-a5-rest.pdf"),
       std::string(kBlankFirst), "Grid",
       R"({"columns": 2, "rows": 2, "leftMargin": 20, "cropMarks": true})",
       Pixels::CutAreasOrBlank},
  };
  run_rows(rows);
}

// Blank pages that a step added beside pages that show their CropBox, with
// the TrimBox inside it: each blank is cut as the page it stands with (the
// mirror image of the page it is folded with), so every block stops at the
// pages' trims but for the folds, and pages of one shape give blocks of one
// size. The found files paint their MediaBox green and their trim red or
// blue.
TEST(CutBlockPlacement, FoundBlanksBesideCroppedPages) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const auto found = [&findings](const std::string& name) {
    return [path = findings.path / name] { return corvel::testing::read_file(path); };
  };
  const auto six = found("trim-inside-crop-6-pages.pdf");
  const std::string blank_first = R"({"kind": "Shuffle", "pageRange": "x, all"})";
  const Pixels blanks = Pixels::CutAreasOrBlank;
  const Expect folded_one_size{true, true};
  const std::vector<Row> rows = {
      // Two blanks complete the last sheet.
      {"blanks, nupbook 4", six, "", "NupBook", "{}", blanks, folded_one_size},
      {"blanks, nupbook 8", six, "", "NupBook", R"({"nup": 8})", blanks, folded_one_size},
      {"blanks, nupbook of turned pages", six, R"({"kind": "Shuffle", "pageRange": "(all)>"})",
       "NupBook", "{}", blanks, folded_one_size},
      // The cover's face holds two blanks.
      {"blanks, booklet", six, blank_first, "Booklet", "{}", blanks, folded_one_size},
      {"blanks, grid", six, blank_first, "Grid",
       R"({"paperWidth": 1275.591, "paperHeight": 1803.969, "columns": 2, "rows": 2,
           "cropMarks": true})",
       blanks, {false, true}},
      // Four blanks, each folded with a page whose trim lies otherwise.
      {"blanks, nupbook of trims placed differently", found("trims-placed-differently-4-pages.pdf"),
       "", "NupBook", "{}", blanks, {true, false}},
      // A blank after two A4 pages of a file whose first page is larger
      // than the sheet.
      {"blanks, monkey one-sided", found("big-first-page-then-a4.pdf"),
       R"({"kind": "Shuffle", "pageRange": "2-3, x"})", "Monkey",
       R"({"paperWidth": 1275.6, "paperHeight": 907.1, "doubleSided": false})", blanks},
      {"blanks, monkey double-sided", found("big-first-page-then-a4.pdf"),
       R"({"kind": "Shuffle", "pageRange": "2-3, x"})", "Monkey",
       R"({"paperWidth": 1275.6, "paperHeight": 907.1})", blanks},
      // The missing back cover is cut and marked as the front cover.
      {"blanks, calendar of 13 pages", found("calendar-13-landscape-a5-pages.pdf"), "",
       "Calendar", R"({"inputLayout": "fullSheet", "rotateBackCover": false, "cropMarks": true})",
       blanks, folded_one_size},
  };
  run_rows(rows);
}

// No mark inside a cut block, on every layout, with pages of two trims:
// calendar-pages-of-two-trims.pdf has A5-like pages and two smaller trims
// (pages 2 and 5), and one page turned by its /Rotate. A folded face is
// cut as one block that takes in the room beside a smaller page, where
// the marks of that page would otherwise stand. The file paints its
// MediaBox green and its trims red or blue.
TEST(CutBlockPlacement, NoMarkInsideABlockOnPagesOfTwoTrims) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const auto two_trims = [path = findings.path / "calendar-pages-of-two-trims.pdf"] {
    return corvel::testing::read_file(path);
  };
  const std::string marks = R"("cropMarks": true, "centerMarks": true)";
  const std::string landscape = R"("paperWidth": 1275.591, "paperHeight": 907.087)";
  const Pixels blanks = Pixels::CutAreasOrBlank;
  const Pixels marks_only = Pixels::MarksOnly;
  const Expect folded{true, false};
  const std::vector<Row> rows = {
      {"two trims, calendar half sheet", two_trims, "", "Calendar",
       R"({"inputLayout": "halfSheet", "rotateBackCover": false, "cropMarks": true})", blanks,
       folded},
      {"two trims, calendar full sheet", two_trims, "", "Calendar",
       R"({"inputLayout": "fullSheet", "rotateBackCover": false, "cropMarks": true})", blanks,
       folded},
      {"two trims, calendar half sheet, centre marks", two_trims, "", "Calendar",
       R"({"inputLayout": "halfSheet", "rotateBackCover": false, )" + marks + "}", marks_only,
       folded},
      {"two trims, calendar full sheet, centre marks", two_trims, "", "Calendar",
       R"({"inputLayout": "fullSheet", "rotateBackCover": false, )" + marks + "}", marks_only,
       folded},
      {"two trims, booklet", two_trims, "", "Booklet", "{" + marks + "}", marks_only, folded},
      {"two trims, nupbook", two_trims, "", "NupBook", R"({"centerMarks": true})", marks_only,
       folded},
      {"two trims, grid", two_trims, "", "Grid",
       R"({"columns": 2, "rows": 1, )" + landscape + ", " + marks + "}", marks_only},
      {"two trims, grid, marks around the block", two_trims, "", "Grid",
       R"({"columns": 2, "rows": 1, "marksInGutters": false, )" + landscape + ", " + marks + "}",
       marks_only},
      {"two trims, cards scaled", two_trims, "", "Cards",
       R"({"columns": 2, "rows": 1, "scale": true, )" + landscape + ", " + marks + "}", marks_only},
      {"two trims, monkey", two_trims, "", "Monkey", "{" + marks + "}", marks_only},
  };
  run_rows(rows);
}

// A geometry step moves a page's blocks as it moves its content, and cuts
// them where the page now ends: on the sheet each block stops at the red
// trim painting of resize-me-trim-20.pdf (a TrimBox 20 points in).
TEST(CutBlockPlacement, GeometryStepsMoveTheBlocksWithTheContent) {
  const corvel::testing::SharedPath findings = corvel::testing::shared_path("corpus/findings");
  if (!findings.found) GTEST_SKIP() << findings.skip_line();
  const auto trim_20 = [path = findings.path / "resize-me-trim-20.pdf"] {
    return corvel::testing::read_file(path);
  };
  const auto resize = [](bool even) {
    return std::string(R"({"kind": "Resize", "paperWidth": 500, "paperHeight": 600,
        "pageRange": "", "preserveAspectRatio": )") +
           (even ? "true}" : "false}");
  };
  const auto nudge = [](const std::string& action) {
    return R"({"kind": "Nudge", "nudges": [{"action": )" + action + R"(, "pageRange": "1"}]})";
  };
  const std::string one_up =
      R"({"columns": 1, "rows": 1, "cropMarks": true, "doubleSided": false})";
  const std::vector<Row> rows = {
      {"resized evenly", trim_20, resize(true), "Grid", one_up},
      {"resized stretched", trim_20, resize(false), "Grid", one_up},
      {"resized evenly, then turned", trim_20,
       resize(true) + R"(, {"kind": "Rotate", "degrees": 90, "pageRange": ""})", "Grid", one_up},
      {"flipped", trim_20, R"({"kind": "Flip", "pageRange": ""})", "Grid", one_up},
      {"nudged past the edge", trim_20, nudge(R"({"kind": "translate", "x": 30, "y": -40})"),
       "Grid", one_up},
      {"nudged a quarter turn", trim_20, nudge(R"({"kind": "rotate", "degrees": 90})"), "Grid",
       one_up},
      {"cropped into the trim", trim_20,
       R"({"kind": "Crop", "top": 40, "left": 30, "bottom": 50, "right": 60, "pageRange": ""})",
       "Grid", one_up},
      {"cropped outwards", trim_20,
       R"({"kind": "Crop", "top": -20, "left": -20, "bottom": -20, "right": -20,
           "pageRange": ""})",
       "Grid", one_up},
      {"resized evenly, two up", trim_20, resize(true), "Grid",
       R"({"paperWidth": 1275.591, "paperHeight": 907.087, "columns": 2, "rows": 1,
           "doubleSided": false})"},
  };
  run_rows(rows);
}

}  // namespace
}  // namespace ops
