// NupBook over generated books of numbered pages: which pages share a face
// (pdftotext), the turns and boxes of the sheets (pdfinfo), the manifest.
#include "imposition/nup_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "support/layout_books.h"

namespace ops {
namespace {

using testing::face_pages;
using testing::page_infos;
using testing::PageInfo;
using testing::same_size_doc;
using testing::save_result;
using Faces = std::vector<std::vector<int>>;
using FaceSets = std::vector<std::set<int>>;

NupBookValues book(int nup, Binding binding = Binding::Perfect) {
  NupBookValues v;
  v.nup = nup;
  v.binding = binding;
  v.binding_gutter_width = 10;
  v.other_gutter_width = 20;
  v.left_margin = 6;
  v.top_margin = 12;
  return v;
}

struct Output {
  std::filesystem::path path;
  std::vector<ManifestPage> manifest;
};

Output run_book(int pages, const NupBookValues& v, const std::string& name) {
  auto out = nup_book(same_size_doc(pages, 100, 150), v, nullptr);
  EXPECT_TRUE(out.has_value()) << out.error().render();
  if (!out) return {};
  Output o{save_result(*out, name), out->manifest};
  return o;
}

FaceSets sets_of(const Faces& faces) {
  FaceSets out;
  for (const auto& face : faces) out.emplace_back(face.begin(), face.end());
  return out;
}

TEST(NupBook, FacesTurnsAndManifest) {
  struct Case {
    const char* name;
    int pages;
    NupBookValues v;
    FaceSets faces;
    // The manifest lists a face's cells in the order they were placed: a
    // back face is laid out from the right.
    Faces sources;
    std::set<int> rotations;
  };
  const Case cases[] = {
      // No stage: padded to an even count only.
      {"n1", 3, book(1), {{1}, {2}, {3}, {}}, {{1}, {2}, {3}, {}}, {0}},
      {"n2", 8, book(2), {{1, 4}, {2, 3}, {5, 8}, {6, 7}},
       {{4, 1}, {3, 2}, {8, 5}, {7, 6}}, {0}},
      {"n2-saddle", 8, book(2, Binding::Saddle), {{1, 4}, {2, 3}, {5, 8}, {6, 7}},
       {{4, 1}, {3, 2}, {8, 5}, {7, 6}}, {0}},
      // One saddle of all sheets.
      {"n2-nested", 8, book(2, Binding::Nested), {{1, 8}, {2, 7}, {3, 6}, {4, 5}},
       {{8, 1}, {7, 2}, {6, 3}, {5, 4}}, {0}},
      {"n4", 16, book(4), {{1, 4, 5, 8}, {2, 3, 6, 7}, {9, 12, 13, 16}, {10, 11, 14, 15}},
       {{5, 4, 8, 1}, {6, 3, 7, 2}, {13, 12, 16, 9}, {14, 11, 15, 10}}, {90, 270}},
      {"n8", 16, book(8),
       {{1, 4, 5, 8, 9, 12, 13, 16}, {2, 3, 6, 7, 10, 11, 14, 15}},
       {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Output out = run_book(c.pages, c.v, c.name);
    EXPECT_EQ(sets_of(face_pages(out.path)), c.faces);
    if (!c.sources.empty()) {
      EXPECT_EQ(testing::manifest_sources(out.manifest), c.sources);
    }
    std::set<int> rotations;
    for (const PageInfo& info : page_infos(out.path)) rotations.insert(info.rotation);
    EXPECT_EQ(rotations, c.rotations);
  }
}

// Every face ends with one trim size, centred on its own trim, inside a
// media box that the manifest records too.
TEST(NupBook, CommonTrimAndMediaBox) {
  struct Case {
    const char* name;
    NupBookValues v;
    int pages;
    double mx, my;  // media box beyond the trim
  };
  NupBookValues marks = book(4);
  marks.crop_marks.crop_marks = true;
  marks.crop_marks.line_length = 30;
  marks.crop_marks.line_distance = 5;
  const Case cases[] = {
      {"n2", book(2), 6, 6, 12},
      // The second stage is turned by 180: top margin left and right.
      {"n4", book(4), 10, 12, 6},
      {"n4-marks", marks, 8, 12, 6},
      {"n8", book(8), 16, 6, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pages of two sizes, so that faces differ before the common trim.
    std::vector<testing::PageSize> sizes;
    for (int k = 0; k < c.pages; ++k) {
      sizes.push_back(k % 3 == 0 ? testing::PageSize{110, 150} : testing::PageSize{100, 160});
    }
    auto out = nup_book(testing::sized_doc(sizes), c.v, nullptr);
    ASSERT_TRUE(out.has_value()) << out.error().render();
    const std::vector<ManifestPage> manifest = out->manifest;
    const auto path = save_result(*out, c.name);
    const std::vector<PageInfo> info = page_infos(path);
    ASSERT_EQ(info.size(), manifest.size());
    for (std::size_t i = 0; i < info.size(); ++i) {
      const auto& t = info[i].trim;
      const auto& m = info[i].media;
      EXPECT_NEAR(t[2] - t[0], info[0].trim[2] - info[0].trim[0], 1e-3);
      EXPECT_NEAR(t[3] - t[1], info[0].trim[3] - info[0].trim[1], 1e-3);
      EXPECT_NEAR(t[0] - m[0], c.mx, 1e-3);
      EXPECT_NEAR(m[2] - t[2], c.mx, 1e-3);
      EXPECT_NEAR(t[1] - m[1], c.my, 1e-3);
      EXPECT_NEAR(m[3] - t[3], c.my, 1e-3);
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(manifest[i].media_box[k], m[k], 1e-2) << "face " << i << " corner " << k;
      }
    }
  }
}

TEST(NupBook, PadsToTwiceNup) {
  struct Case {
    int nup;
    int pages;
    std::size_t faces;
  };
  // 6 is imposed in two stages like 4, on a multiple of 12 pages: 12
  // pages give 6 faces in the first stage, and the second pads those to 8.
  const Case cases[] = {{6, 13, 6}, {6, 12, 4}, {4, 9, 4}, {2, 5, 4}, {1, 5, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nup) + " on " + std::to_string(c.pages));
    const Output out = run_book(c.pages, book(c.nup), "pad" + std::to_string(c.nup));
    const Faces faces = face_pages(out.path);
    EXPECT_EQ(faces.size(), c.faces);
    std::vector<int> all;
    for (const auto& face : faces) all.insert(all.end(), face.begin(), face.end());
    std::sort(all.begin(), all.end());
    std::vector<int> expected(static_cast<std::size_t>(c.pages));
    for (int k = 0; k < c.pages; ++k) expected[static_cast<std::size_t>(k)] = k + 1;
    EXPECT_EQ(all, expected);
  }
}

TEST(NupBook, Refusals) {
  struct Case {
    int nup;
    int pages;
    const char* message;
  };
  const Case cases[] = {
      {0, 4, "NupBook needs an \"nup\" of at least 1 (found 0)"},
      {-3, 4, "NupBook needs an \"nup\" of at least 1 (found -3)"},
      {4, 0, "NupBook found no pages in the document"},
      // Refused before any padding is allocated, by what the stages would hold.
      {INT_MAX, 3,
       "NupBook with an \"nup\" of 2147483647 pads 3 pages to 4294967294 and imposes them in "
       "30 stages, which would need about 203423743 MB, more than the 512 MB a step may use"},
      {4999999, 3,
       "NupBook with an \"nup\" of 4999999 pads 3 pages to 9999998 and imposes them in 22 "
       "stages, which would need about 356445 MB, more than the 512 MB a step may use"},
      {16384, 1,
       "NupBook with an \"nup\" of 16384 pads 1 page to 32768 and imposes them in 14 stages, "
       "which would need about 784 MB, more than the 512 MB a step may use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto out = nup_book(same_size_doc(c.pages, 100, 150), book(c.nup), nullptr);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().render(), c.message);
  }
}

}  // namespace
}  // namespace ops
