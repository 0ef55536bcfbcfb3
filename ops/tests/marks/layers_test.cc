// The optional-content layers of cutter marks: groups found again by name,
// their default states, colour spaces and page resource names.

#include "marks/layers.h"

#include <gtest/gtest.h>

#include "cos/objects/text_string.h"
#include "marks/cutter_marks.h"
#include "pdf/geometry/content_number.h"
#include "support/marks_docs.h"

namespace ops {
namespace {

namespace cos = corvel::cos;
using testing::at_path;
using testing::flat;
using testing::syntax;

// The dielines name and colour are set even when dielines is off. The colour gives short
// fractions: 0x33 / 255 = 51 / 255 = 0.2 and 0xcc / 255 = 204 / 255 = 0.8, the numbers expected in
// the dielines function below.
CutterMarksValues layered(std::string layer, bool dielines = false, std::string die = "Die") {
  CutterMarksValues v;
  v.shape = CutterMarkShape::Square;
  v.size = 10;
  v.margin = 5;
  v.layer = std::move(layer);
  v.dielines = dielines;
  v.dielines_layer = std::move(die);
  v.dielines_color = "#33cc00";
  return v;
}

// An assertion failing here leaves only this helper, so the test goes on with the document as the
// failed step left it.
void mark(cos::Document& doc, std::vector<ManifestPage>& manifest, const CutterMarksValues& v) {
  auto done = add_cutter_marks_to(doc, manifest, v);
  ASSERT_TRUE(done.has_value()) << done.error().render();
}

// Follows a single reference; references inside the object stay as "8 0 R", so the expected texts
// also fix the object numbers. A failed lookup returns its error text, which then shows in the
// mismatch.
std::string object_text(const cos::Document& doc, const cos::Object& ref) {
  const auto id = ref.as_ref();
  if (!id) return flat(ref);
  auto object = doc.get_object(*id);
  return object ? flat(*object) : object.error().render();
}

TEST(MarkLayers, FreshDocumentGetsBothLayersAsListed) {
  cos::Document doc = testing::letter_pages(1);
  auto manifest = testing::manifest_of(1);
  mark(doc, manifest, layered("Cut", true));
  // Catalog 1, font 2, root 3, content 4, page 5: the marks group is 6, its
  // function 7 and colour space 8; the dielines group 9, function 10, space 11.
  EXPECT_EQ(
      at_path(doc, {"Root", "OCProperties"}),
      testing::syntax(
          "<< /D << /AS [ << /Category [ /Print ] /Event /Print /OCGs [ 9 0 R ] >> ] /OFF [ ] "
          "/ON [ 6 0 R 9 0 R ] /Order [ 6 0 R 9 0 R ] >> /OCGs [ 6 0 R 9 0 R ] >>"));
  EXPECT_EQ(object_text(doc, cos::Object(cos::Id{6, 0})),
            testing::syntax("<< /Type /OCG /Name (Cut) >>"));
  // Of the two groups only this one carries a print state, and the /AS entry above lists only this
  // one, so printing switches off the dielines and leaves the marks alone.
  EXPECT_EQ(
      object_text(doc, cos::Object(cos::Id{9, 0})),
      testing::syntax("<< /Type /OCG /Name (Die) /Usage << /Print << /PrintState /OFF >> >> >>"));
  EXPECT_EQ(object_text(doc, cos::Object(cos::Id{8, 0})),
            testing::syntax("[ /Separation /Cut /DeviceGray 7 0 R ]"));
  EXPECT_EQ(object_text(doc, cos::Object(cos::Id{11, 0})),
            testing::syntax("[ /Separation /Die /DeviceRGB 10 0 R ]"));
  // The function turns the tint t into the grey level 1 - t: full tint 1 gives 0, black, and tint
  // 0 gives 1, white.
  EXPECT_EQ(corvel::testing::decoded(doc, cos::Id{7, 0}), "{ neg 1 add }");
  EXPECT_EQ(corvel::testing::decoded(doc, cos::Id{10, 0}), "{ 0.2 0.8 0 }");
  const cos::Dictionary page = testing::page_dict(doc, 0);
  EXPECT_EQ(object_text(doc, *page.get("Resources")),
            testing::syntax("<< /ColorSpace << /Cut 8 0 R /Die 11 0 R >> /Font << /F1 2 0 R >> "
                            "/Properties << /Cut 6 0 R /Die 9 0 R >> >>"));

  const auto path = testing::save(std::move(doc), "fresh_layers");
  // An outside reader sees the marks layer on and the dielines layer on
  // for viewing (printing switches it off through /AS).
  const auto layers = testing::run_tool("mutool draw -Y -o /dev/null " + testing::quoted(path));
  EXPECT_NE(layers.output.find("Cut"), std::string::npos) << layers.output;
  EXPECT_NE(layers.output.find("Die"), std::string::npos) << layers.output;
  EXPECT_EQ(layers.output.find("off"), std::string::npos) << layers.output;
}

TEST(MarkLayers, SecondRunReusesGroupsAndNumbersTheNewColourSpaces) {
  cos::Document doc = testing::letter_pages(1);
  auto manifest = testing::manifest_of(1);
  mark(doc, manifest, layered("Cut", true));
  // The groups are found again by name, but each run makes new colour spaces, 15 and 17 here. In
  // /ColorSpace the names /Cut and /Die are taken by 8 and 11, so the new ones become /Cut2 and
  // /Die2. The /Properties names stay because they already refer to the same groups.
  mark(doc, manifest, layered("Cut", true));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "OCGs"}), testing::syntax("[ 6 0 R 9 0 R ]"));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "ON"}), testing::syntax("[ 6 0 R 9 0 R ]"));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "Order"}),
            testing::syntax("[ 6 0 R 9 0 R ]"));
  // One more automatic-state entry per run, equal to the first.
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "AS"}),
            testing::syntax("[ << /Category [ /Print ] /Event /Print /OCGs [ 9 0 R ] >> "
                            "<< /Category [ /Print ] /Event /Print /OCGs [ 9 0 R ] >> ]"));
  const cos::Dictionary page = testing::page_dict(doc, 0);
  EXPECT_EQ(object_text(doc, *page.get("Resources")),
            testing::syntax("<< /ColorSpace << /Cut 8 0 R /Cut2 15 0 R /Die 11 0 R /Die2 17 0 R >> "
                            "/Font << /F1 2 0 R >> /Properties << /Cut 6 0 R /Die 9 0 R >> >>"));
  const std::string second = testing::content_at(doc, 0, -1);
  // The layer is still opened as /Cut while its colour space is /Cut2, so code that writes the
  // content must keep the two names apart.
  EXPECT_EQ(second.rfind("Q\n/OC /Cut BDC\n/Cut2 cs\n1 scn\n", 0), 0u) << second;
  EXPECT_NE(second.find("/OC /Die BDC\n/Die2 CS\n1 SCN\n"), std::string::npos) << second;
  testing::save(std::move(doc), "rerun_layers");
}

TEST(MarkLayers, ExistingGroupsAreSwitchedOnAndKeepOtherUsage) {
  // The extra objects take numbers 4 and 5. Cut starts switched off and Die starts with a print
  // state of ON, so both the default lists and the usage have to change.
  cos::Document doc =
      testing::numbered_doc({testing::kLetter},
                            "/OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] /ON [5 0 R] "
                            "/Order [4 0 R 5 0 R] >> >>",
                            {"<< /Type /OCG /Name (Cut) >>",
                             "<< /Type /OCG /Name (Die) /Usage << /View << /ViewState /ON >> "
                             "/Print << /PrintState /ON /Subtype /Trapping >> >> >>"});
  auto manifest = testing::manifest_of(1);
  mark(doc, manifest, layered("Cut", true));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "OCGs"}), testing::syntax("[ 4 0 R 5 0 R ]"));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "OFF"}), testing::syntax("[ ]"));
  // Group 4 leaves /OFF and goes to the end of /ON, behind 5; /Order already lists both and is
  // left alone.
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "ON"}), testing::syntax("[ 5 0 R 4 0 R ]"));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "Order"}),
            testing::syntax("[ 4 0 R 5 0 R ]"));
  // The /Print entry is replaced as a whole, so its /Subtype goes too, while the /View entry
  // beside it is kept.
  EXPECT_EQ(object_text(doc, cos::Object(cos::Id{5, 0})),
            testing::syntax("<< /Type /OCG /Name (Die) /Usage << /Print << /PrintState /OFF >> "
                            "/View << /ViewState /ON >> >> >>"));
  testing::save(std::move(doc), "existing_layers");
}

// Names are PDF text strings: a name outside ASCII is stored in
// PDFDocEncoding or UTF-16 and found again by the next run.
TEST(MarkLayers, NonAsciiNamesAreFoundAgain) {
  // The first name fits PDFDocEncoding; the second is Japanese and needs UTF-16.
  for (const std::string name : {"Schnitt \xc3\x9c", "\xe5\x88\x87\xe3\x82\x8b"}) {
    SCOPED_TRACE(name);
    cos::Document doc = testing::letter_pages(1);
    auto manifest = testing::manifest_of(1);
    mark(doc, manifest, layered(name));
    mark(doc, manifest, layered(name));
    EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "OCGs"}), testing::syntax("[ 6 0 R ]"));
    auto group = doc.get_object(cos::Id{6, 0});
    ASSERT_TRUE(group && group->as_dictionary());
    EXPECT_EQ(*group->as_dictionary()->get("Name")->as_string_bytes(),
              cos::text_string_from_str(name));
  }
  // A group whose name another writer stored as UTF-16 is found by its text.
  cos::Document doc = testing::numbered_doc(
      {testing::kLetter}, "/OCProperties << /OCGs [4 0 R] /D << /ON [4 0 R] >> >>",
      {"<< /Type /OCG /Name <FEFF00430075007400DC> >>"});
  auto manifest = testing::manifest_of(1);
  // The stored name starts with the UTF-16 mark FEFF, but the same text can also be written in
  // PDFDocEncoding. The match must go by decoded text, or a second group would be added.
  mark(doc, manifest, layered("Cut\xc3\x9c"));
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "OCGs"}), testing::syntax("[ 4 0 R ]"));
}

TEST(MarkLayers, DirectGroupOfTheLayerNameIsRefused) {
  cos::Document doc = testing::numbered_doc(
      {testing::kLetter},
      "/OCProperties << /OCGs [ << /Type /OCG /Name (Other) >> << /Type /OCG /Name (Cut) >> ] >>");
  auto manifest = testing::manifest_of(1);
  // A page names its layer through a reference to the group, so a group written directly in /OCGs
  // cannot serve. The direct group Other comes first in the list and does not cause the refusal;
  // the one with the matching name does.
  auto done = add_cutter_marks_to(doc, manifest, layered("Cut"));
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(syntax(done.error().render()),
            syntax("Expected an indirect reference in OCGs.  Found << /Type /OCG /Name (Cut) >>"));
  // Another name passes the direct group over.
  auto other = add_cutter_marks_to(doc, manifest, layered("Marks"));
  EXPECT_TRUE(other.has_value()) << other.error().render();
}

TEST(MarkLayers, DielinesColour) {
  struct Case {
    std::string text;
    std::string result;
  };
  // The two digits after the sixth are ignored, and letter case does not matter. For 0x80 the
  // result is 128 / 255 = 0.5019608. "33cc00x" has the right length but no #, so length alone is
  // not enough. "#33cg00" passes the test of its shape and fails only when its digits are read,
  // hence the other message.
  const Case cases[] = {
      {"#33cc00", "0.2 0.8 0"},
      {"#33CC00ff", "0.2 0.8 0"},
      {"#ff8000", "1 0.5019608 0"},
      {"#33cc0", "Expected '#rrggbb'.  Found '#33cc0'."},
      {"", "Expected '#rrggbb'.  Found ''."},
      {"33cc00x", "Expected '#rrggbb'.  Found '33cc00x'."},
      {"#33cg00", "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = parse_dielines_color(c.text);
    if (!color) {
      EXPECT_EQ(color.error().render(), c.result);
      continue;
    }
    std::string shown;
    const double parts[] = {color->red, color->green, color->blue};
    ASSERT_TRUE(corvel::pdf::append_content_numbers(parts, shown).has_value());
    EXPECT_EQ(shown, c.result);
  }
  // A bad colour fails the step after the marks layer was made.
  cos::Document doc = testing::letter_pages(1);
  auto manifest = testing::manifest_of(1);
  CutterMarksValues v = layered("Cut", true);
  v.dielines_color = "";
  auto done = add_cutter_marks_to(doc, manifest, v);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().render(), "Expected '#rrggbb'.  Found ''.");
  // The failure does not undo the marks layer: group 6 stays listed, so a caller must treat the
  // document as partly changed after an error.
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "OCGs"}), testing::syntax("[ 6 0 R ]"));
}

TEST(MarkLayers, FreeResourceNames) {
  const cos::Id mine{40, 0};
  const cos::Id other{41, 0};
  struct Case {
    std::string name;
    cos::Dictionary held;
    std::string result;
  };
  // The plain name is reused when it already holds this very reference, so a rerun adds no second
  // entry for the same object. Otherwise numbering starts at 2.
  const Case cases[] = {
      {"empty", {}, "/Cut"},
      {"same reference", {{cos::Name("Cut"), cos::Object(mine)}}, "/Cut"},
      {"taken", {{cos::Name("Cut"), cos::Object(other)}}, "/Cut2"},
      // A numbered name is never reused, even for the same reference.
      {"numbered holds it",
       {{cos::Name("Cut"), cos::Object(other)}, {cos::Name("Cut2"), cos::Object(mine)}},
       "/Cut3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Object dict(c.held);
    auto name = put_under_free_name(dict, cos::Name("Cut"), mine);
    ASSERT_TRUE(name.has_value()) << name.error().render();
    EXPECT_EQ(name->fmt_display(), c.result);
    EXPECT_TRUE(dict.as_dictionary()->get(name->as_bytes())->as_ref() == mine);
  }
  // Every name up to Cut1001 taken: an error, and nothing is overwritten.
  cos::Dictionary full{{cos::Name("Cut"), cos::Object(other)}};
  // With the plain name this fills 1001 entries, 1001 being the last number tried.
  for (int n = 2; n <= 1001; ++n) full.set("Cut" + std::to_string(n), cos::Object(other));
  cos::Object dict(full);
  auto name = put_under_free_name(dict, cos::Name("Cut"), mine);
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error().root_message(),
            "No free resource name: /Cut and every name from /Cut2 to /Cut1001 are taken");
  // The copy in full still holds the contents from before the call, so any added or replaced entry
  // would show.
  EXPECT_TRUE(*dict.as_dictionary() == full);
}

}  // namespace
}  // namespace ops
