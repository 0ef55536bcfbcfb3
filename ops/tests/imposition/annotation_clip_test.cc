// The clip of a placed page's annotations: which lie inside, across or
// outside it, which are written (popups go with their parents), and the
// new appearances of an annotation cut to it.
#include "imposition/annotation_clip.h"

#include <gtest/gtest.h>

#include <string>

#include "imposition/impose.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/pages/new_document.h"
#include "support/cell_pixels.h"
#include "support/engine_fixture.h"
#include "support/page_tree_file.h"
#include "support/qpdf_json.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Id;
using corvel::cos::Object;

TEST(AnnotationClip, Reach) {
  const Rectangle clip{100, 100, 300, 200};
  struct Case {
    const char* name;
    Rectangle extent;
    ClipReach reach;
  };
  for (const Case& c : {
           Case{"inside", {120, 120, 180, 180}, ClipReach::Inside},
           Case{"the clip itself", clip, ClipReach::Inside},
           Case{"past by arithmetic noise", {99.9999, 100, 300.0001, 200}, ClipReach::Inside},
           Case{"no extent, inside", {150, 150, 150, 150}, ClipReach::Inside},
           Case{"across the right side", {250, 120, 350, 180}, ClipReach::Across},
           Case{"around it", {0, 0, 400, 400}, ClipReach::Across},
           Case{"touching the left side", {50, 120, 100, 180}, ClipReach::Outside},
           Case{"over it by noise", {50, 120, 100.0001, 180}, ClipReach::Outside},
           Case{"above it", {120, 250, 180, 300}, ClipReach::Outside},
           Case{"no extent, outside", {50, 50, 50, 50}, ClipReach::Outside},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reach_of(c.extent, clip), c.reach);
  }
}

PlacedAnnotation clip_record(const std::string& subtype, Rectangle rect, std::optional<Id> id) {
  PlacedAnnotation a;
  a.rect = rect;
  a.dictionary.set("Subtype", Object::name(subtype));
  a.id = id;
  return a;
}

// A text note (object 10) and its popup (11) beside a link (12), each
// with or without the other, cut as the clip leaves them.
TEST(AnnotationClip, PopupsGoWithTheirParents) {
  const Rectangle clip{0, 0, 100, 100};
  const Rectangle inside{10, 10, 20, 20};
  const Rectangle outside{200, 200, 300, 300};
  const Id note{10, 0};
  const Id popup{11, 0};
  struct Case {
    const char* name;
    Rectangle note_rect;
    Rectangle popup_rect;
    std::optional<Object> parent;  // the popup's /Parent
    std::vector<bool> shown;       // note, popup, link
    bool note_keeps_popup;
  };
  for (const Case& c : {
           Case{"both inside", inside, inside, Object(note), {true, true, true}, true},
           Case{"popup outside", inside, outside, Object(note), {true, false, true}, false},
           Case{"note outside", outside, inside, Object(note), {false, false, true}, true},
           Case{"parent not on the sheet",
                inside,
                inside,
                Object(Id{99, 0}),
                {true, false, true},
                false},
           Case{"parent not a reference",
                inside,
                inside,
                Object::number(10),
                {true, false, true},
                false},
           Case{"no parent", inside, inside, std::nullopt, {true, true, true}, true},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<PlacedAnnotation> list{clip_record("Text", c.note_rect, note),
                                       clip_record("Popup", c.popup_rect, popup),
                                       clip_record("Link", inside, Id{12, 0})};
    list[0].dictionary.set("Popup", Object(popup));
    if (c.parent) list[1].dictionary.set("Parent", *c.parent);
    const std::vector<Rectangle> clips(list.size(), clip);
    EXPECT_EQ(shown_annotations(list, clips), c.shown);
    EXPECT_EQ(list[0].dictionary.contains("Popup"), c.note_keeps_popup);
  }
}

// Two copies of one page on a face share their records' numbers: the
// popup of the copy that shows stays, and the note whose popup went keeps
// naming the one that stays.
TEST(AnnotationClip, CopiesOfAPageShareTheirPopups) {
  const Id note{10, 0};
  const Id popup{11, 0};
  std::vector<PlacedAnnotation> list;
  std::vector<Rectangle> clips;
  for (const Rectangle clip : {Rectangle{0, 0, 100, 100}, Rectangle{0, 0, 15, 100}}) {
    list.push_back(clip_record("Text", {10, 10, 14, 14}, note));
    list.back().dictionary.set("Popup", Object(popup));
    list.push_back(clip_record("Popup", {20, 10, 40, 20}, popup));
    list.back().dictionary.set("Parent", Object(note));
    clips.insert(clips.end(), 2, clip);
  }
  EXPECT_EQ(shown_annotations(list, clips), (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(list[2].dictionary.contains("Popup"));
}

std::string clip_form_bytes(const corvel::cos::Document& doc, const Object& ref) {
  auto object = doc.get_object(*ref.as_ref());
  EXPECT_TRUE(object.has_value());
  if (!object || object->as_stream() == nullptr) return "";
  const auto* memory = object->as_stream()->source.as_memory();
  return memory != nullptr ? memory->bytes : "";
}

Object clip_appearance(const std::string& keys_bbox, const std::string& data) {
  Dictionary dict;
  dict.set("BBox", corvel::pdf::rectangle_object(Rectangle{0, 0, 50, 20}));
  if (!keys_bbox.empty())
    dict.set("Matrix", Object(corvel::pdf::matrix_object(Matrix{0, 1, -1, 0, 0, 0})));
  dict.set("Length", Object::number(static_cast<double>(data.size())));
  return Object::from_stream(
      corvel::cos::Stream{std::move(dict), corvel::cos::StreamSource::in_memory(data)});
}

// An annotation across its clip gets one new form per appearance stream
// (a stream named twice gets one), each drawing the old one as readers fit
// it into the old /Rect, in the cut rectangle.
TEST(AnnotationClip, CutAppearancesDrawTheOldOnesFitted) {
  auto doc = corvel::pdf::new_document(1);
  ASSERT_TRUE(doc.has_value());
  const Id plain = doc->add_object(clip_appearance("", "0 g 0 0 50 20 re f"));
  const Id turned = doc->add_object(clip_appearance("turned", "0 g 0 0 50 20 re f"));
  PlacedAnnotation a = clip_record("Widget", {80, 50, 180, 90}, Id{40, 0});
  Dictionary states;
  states.set("On", Object(turned));
  states.set("Off", Object(plain));
  a.dictionary.set("AP", Dictionary{{corvel::cos::Name::from_bytes("N"), Object(states)},
                                    {corvel::cos::Name::from_bytes("D"), Object(plain)}});
  a.dictionary.set("AS", Object::name("On"));
  cut_annotation(*doc, a, Rectangle{0, 0, 100, 100});
  ASSERT_TRUE(a.rect.has_value());
  EXPECT_EQ(*a.rect, (Rectangle{80, 50, 100, 90}));
  const Dictionary* ap = a.dictionary.get("AP")->as_dictionary();
  ASSERT_NE(ap, nullptr);
  const Dictionary* n = ap->get("N")->as_dictionary();
  ASSERT_NE(n, nullptr);
  // The same old stream, the same new form.
  EXPECT_EQ(*n->get("Off"), *ap->get("D"));
  EXPECT_NE(*n->get("Off"), *n->get("On"));
  // [0 0 50 20] at 2 x 2 onto [80 50 180 90]; turned, [-20 0 0 50] at 5 x 0.8.
  EXPECT_EQ(clip_form_bytes(*doc, *n->get("Off")), "2 0 0 2 80 50 cm /A Do\n");
  EXPECT_EQ(clip_form_bytes(*doc, *n->get("On")), "5 0 0 0.8 180 50 cm /A Do\n");
  auto form = doc->get_object(*n->get("On")->as_ref());
  ASSERT_TRUE(form.has_value());
  const Dictionary& dict = form->as_stream()->dictionary;
  EXPECT_EQ(*dict.get("BBox"), corvel::pdf::rectangle_object(Rectangle{80, 50, 100, 90}));
  EXPECT_EQ(dict.get("Matrix"), nullptr);
  EXPECT_EQ(*dict.get("Subtype"), Object::name("Form"));
  const Dictionary* resources = dict.get("Resources")->as_dictionary();
  ASSERT_NE(resources, nullptr);
  EXPECT_EQ(*resources->get("XObject"),
            Object(Dictionary{{corvel::cos::Name::from_bytes("A"), Object(turned)}}));
}

// Without an appearance stream only /Rect is cut; inside, or without a
// rectangle, nothing changes.
TEST(AnnotationClip, WithoutAppearancesTheRectangleAloneIsCut) {
  auto doc = corvel::pdf::new_document(1);
  ASSERT_TRUE(doc.has_value());
  const Rectangle clip{0, 0, 100, 100};
  PlacedAnnotation link = clip_record("Link", {50, 50, 150, 60}, std::nullopt);
  cut_annotation(*doc, link, clip);
  EXPECT_EQ(*link.rect, (Rectangle{50, 50, 100, 60}));
  EXPECT_EQ(link.dictionary.get("AP"), nullptr);
  PlacedAnnotation inside = clip_record("Link", {50, 50, 60, 60}, std::nullopt);
  inside.dictionary.set("AP", Dictionary{{corvel::cos::Name::from_bytes("N"), Object(Id{5, 0})}});
  const PlacedAnnotation before = inside;
  cut_annotation(*doc, inside, clip);
  EXPECT_EQ(inside.dictionary, before.dictionary);
  EXPECT_EQ(inside.rect, before.rect);
}

// A page turned by `rotate` that shows [20 20 280 180] of its `boxes`: a
// black square of content, a stamp whose black appearance (with a white
// hole, to show how it is fitted) reaches past the shown area at the right
// and the top, and a stamp that lies beyond it. With `states` the stamps'
// /N is a dictionary of states that holds their appearance.
std::string stamps_past_crop(int rotate, bool states, const std::string& boxes) {
  using corvel::testing::PageTreeFile;
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const auto stream = [&](const std::string& keys, const std::string& data) {
    return file.add("<< " + keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
                    data + "\nendstream");
  };
  const std::uint32_t content = stream("", "0 g 30 30 20 20 re f");
  const std::uint32_t look = stream("/Type /XObject /Subtype /Form /BBox [0 0 130 110]",
                                    "0 g 0 0 130 110 re f 1 g 10 10 30 30 re f");
  const std::string normal = states ? "<< /On " + PageTreeFile::ref(look) + " >> >> /AS /On "
                                    : PageTreeFile::ref(look) + " >> ";
  const std::string stamp = "<< /Type /Annot /Subtype /Stamp /F 4 /AP << /N " + normal;
  const std::uint32_t across = file.add(stamp + "/Rect [200 120 330 230] >>");
  const std::uint32_t beyond = file.add(stamp + "/Rect [283 183 299 199] >>");
  const std::uint32_t page =
      file.add("<< /Type /Page /Parent " + PageTreeFile::ref(root) + " " + boxes + " /Rotate " +
               std::to_string(rotate) + " /Contents " + PageTreeFile::ref(content) +
               " /Resources << >> /Annots [" + PageTreeFile::ref(across) + " " +
               PageTreeFile::ref(beyond) + "] >>");
  file.pages_node(root, {page}, "1");
  return file.finish(root);
}

// On the sheet a stamp shows what it shows on its page and nothing more,
// drawn into the cell (printed, one appearance) or kept an annotation (a
// dictionary of states) and cut with new appearances, on pages turned
// every way: the sheet's pixels are the page's at the cell, and the
// sheet has no other dark pixel. The stamp that lies beyond what the page
// shows is left out.
TEST(AnnotationClipOnSheets, StampsShowNoMoreThanTheirPage) {
  const auto dir = corvel::testing::fresh_dir("annotation_clip_stamps");
  for (const bool states : {false, true}) {
    for (const int rotate : {0, 90, 180, 270}) {
      const std::string name =
          std::string(states ? "kept" : "drawn") + "-r" + std::to_string(rotate);
      SCOPED_TRACE(name);
      const std::string bytes =
          stamps_past_crop(rotate, states, "/MediaBox [0 0 300 200] /CropBox [20 20 280 180]");
      // How readers show the page: its crop box alone (pdftoppm draws the
      // whole MediaBox).
      const auto source = dir / (name + ".pdf");
      corvel::testing::write_file(source,
                                  stamps_past_crop(rotate, states, "/MediaBox [20 20 280 180]"));
      testing::Cells cells = testing::cells_of(bytes);
      ImposeValues one = testing::grid(1, 1, PageOrder::Sequential, false);
      one.paper_width = 400;
      one.paper_height = 400;
      auto sheets = impose_cells(std::move(cells.doc), std::move(cells.cells), one, nullptr);
      ASSERT_TRUE(sheets.has_value()) << sheets.error().render();
      const auto sheet =
          corvel::testing::save_checked(std::move(sheets->doc), "annotation_clip_sheets", name);
      const corvel::testing::QpdfJson json(sheet);
      ASSERT_TRUE(json.ok());
      const nlohmann::json annots = json.at(json.object(json.pages().at(0)), "/Annots");
      EXPECT_EQ(annots.is_array() ? annots.size() : 0U, states ? 1U : 0U);
      for (const testing::Reader reader : {testing::Reader::Poppler, testing::Reader::Mupdf}) {
        const testing::GrayPage page = testing::render_gray(source, 1, 72, reader);
        const testing::GrayPage placed = testing::render_gray(sheet, 1, 72, reader);
        ASSERT_GT(testing::dark_pixels(page), 0);
        EXPECT_EQ(testing::differing_pixels(page, placed, 20, 20), 0);
        EXPECT_EQ(testing::dark_pixels(placed), testing::dark_pixels(page));
      }
    }
  }
}

}  // namespace
}  // namespace ops
