// Switching layers: /D /ON and /OFF, the usage entries of the switched
// groups, and what a renderer then shows.

#include "marks/toggle_layers.h"

#include <gtest/gtest.h>

#include "marks/cutter_marks.h"
#include "support/image_oracles.h"
#include "support/marks_docs.h"

namespace ops {
namespace {

namespace cos = corvel::cos;
using testing::at_path;

ToggleLayersValues switches(std::vector<LayerSwitch> layers) {
  return ToggleLayersValues{std::move(layers)};
}

// `off` and `on` are pasted between the brackets, so they take references such as "6 0 R 5 0 R" or
// nothing. The usage in 7 has a /Zoom and that in 6 an /Export, entries that must outlive the
// removal of /Print and /View. B has no usage at all.
cos::Document layered_doc(const std::string& off, const std::string& on) {
  // Groups 4 (A, usage by reference to 7), 5 (B) and 6 (A again, direct usage).
  return testing::numbered_doc(
      {testing::kLetter},
      "/OCProperties << /OCGs [4 0 R 5 0 R 6 0 R] /D << /OFF [" + off + "] /ON [" + on + "] >> >>",
      {"<< /Type /OCG /Name (A) /Usage 7 0 R >>", "<< /Type /OCG /Name (B) >>",
       "<< /Type /OCG /Name (A) /Usage << /Print << /PrintState /OFF >> /Export << >> >> >>",
       "<< /Print << /PrintState /OFF >> /View << /ViewState /OFF >> /Zoom << /min 2 >> >>"});
}

TEST(ToggleLayers, DefaultStatesAndUsage) {
  struct Case {
    std::string name;
    std::string off, on;
    std::vector<LayerSwitch> layers;
    std::string off_after, on_after;
    // Whether both groups named A lose /Print and /View. It is false when A is not switched, and
    // also when a NoChange for A comes before the On, although the group then still moves to /ON.
    bool usage_edited;
  };
  // In the first case 6 and 5 start off; switching A on moves 6 and leaves 5 in place. Group 4
  // bears the same name but enters neither array. Asking twice lists 6 once, and case counts in
  // names, so "a" does not switch A.
  const Case cases[] = {
      // The later of two groups named A is switched; both lose /Print and /View.
      {"on from off", "6 0 R 5 0 R", "", {{"A", LayerAction::On}}, "[ 5 0 R ]", "[ 6 0 R ]", true},
      {"on twice",
       "",
       "6 0 R",
       {{"A", LayerAction::On}, {"A", LayerAction::On}},
       "[ ]",
       "[ 6 0 R ]",
       true},
      {"on and off",
       "",
       "",
       {{"B", LayerAction::On}, {"B", LayerAction::Off}},
       "[ 5 0 R ]",
       "[ 5 0 R ]",
       false},
      {"no change then on",
       "6 0 R",
       "",
       {{"A", LayerAction::NoChange}, {"A", LayerAction::On}},
       "[ ]",
       "[ 6 0 R ]",
       false},
      {"no change",
       "6 0 R",
       "5 0 R",
       {{"A", LayerAction::NoChange}},
       "[ 6 0 R ]",
       "[ 5 0 R ]",
       false},
      {"unknown and case",
       "",
       "",
       {{"a", LayerAction::On}, {"C", LayerAction::Off}},
       "[ ]",
       "[ ]",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = layered_doc(c.off, c.on);
    auto done = toggle_document_layers(doc, switches(c.layers));
    ASSERT_TRUE(done.has_value()) << done.error().render();
    EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "OFF"}), testing::syntax(c.off_after));
    EXPECT_EQ(at_path(doc, {"Root", "OCProperties", "D", "ON"}), testing::syntax(c.on_after));
    // Usage held by reference keeps the reference; the referenced dictionary changes.
    EXPECT_EQ(testing::flat(*doc.get_object(cos::Id{4, 0})),
              testing::syntax("<< /Type /OCG /Name (A) /Usage 7 0 R >>"));
    // Object 7 belongs to the first A, not to the one put in the arrays. Usage is edited for both,
    // since a leftover /PrintState or /ViewState could set the layer against the switch in a
    // viewer that applies usage.
    EXPECT_EQ(testing::flat(*doc.get_object(cos::Id{7, 0})),
              testing::syntax(c.usage_edited
                                  ? "<< /Zoom << /min 2 >> >>"
                                  : "<< /Print << /PrintState /OFF >> /View << /ViewState /OFF >> "
                                    "/Zoom << /min 2 >> >>"));
    // Direct usage is rewritten inside the group itself, and /Export stays although it is empty.
    EXPECT_EQ(
        testing::flat(*doc.get_object(cos::Id{6, 0})),
        testing::syntax(c.usage_edited ? "<< /Type /OCG /Name (A) /Usage << /Export << >> >> >>"
                                       : "<< /Type /OCG /Name (A) /Usage << /Export << >> "
                                         "/Print << /PrintState /OFF >> >> >>"));
    // `c` is a reference into the array, so its address less the array's start is the case number,
    // which gives each case its own file name. With a copy in the loop this would not work.
    testing::save(std::move(doc), "toggle_" + std::to_string(&c - cases));
  }
}

TEST(ToggleLayers, DocumentWithoutLayersStaysAsItIs) {
  cos::Document doc = testing::letter_pages(1);
  auto done = toggle_document_layers(doc, switches({{"Cut", LayerAction::Off}}));
  ASSERT_TRUE(done.has_value()) << done.error().render();
  // Succeeding is not enough: a switch with no layer to act on must not create /OCProperties or
  // mark the document as changed. A missing path reads as null.
  EXPECT_FALSE(doc.is_modified());
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties"}), testing::syntax("null"));
  // With /OCProperties but no /D, the default configuration is made.
  cos::Document bare = testing::numbered_doc(
      {testing::kLetter}, "/OCProperties << /OCGs [4 0 R] >>", {"<< /Type /OCG /Name (X) >>"});
  // Y matches no layer, yet /D gets both arrays, empty, and X stays out of them.
  ASSERT_TRUE(toggle_document_layers(bare, switches({{"Y", LayerAction::On}})).has_value());
  EXPECT_EQ(at_path(bare, {"Root", "OCProperties"}),
            testing::syntax("<< /D << /OFF [ ] /ON [ ] >> /OCGs [ 4 0 R ] >>"));
  testing::save(std::move(bare), "toggle_bare");
}

// The names switched on or off that no layer bears, each once, beside the
// document's layers, each once: "noChange" asks for nothing and is not
// among them.
TEST(ToggleLayers, NamesThatMatchNoLayer) {
  struct Case {
    std::string name;
    std::vector<LayerSwitch> layers;
    std::vector<std::string_view> present;
    std::string warning;  // empty: none
  };
  // The views point into `letters`, which therefore has to outlive them and stay unchanged. Eleven
  // names are one more than the warning lists, so the last is only counted, as "1 more".
  std::vector<std::string_view> eleven;
  const std::string letters = "abcdefghijk";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    eleven.push_back(std::string_view(letters).substr(i, 1));
  }
  const std::string long_name(250, 'n');
  // The wording follows two counts: the unmatched names choose "no layer is" or "no layers are",
  // and the present layers choose "only layer is", "layers are" or "has no layers". Duplicates are
  // dropped first, so Cutz asked for twice is named once and two layers called Cut make one.
  const Case cases[] = {
      {"all found", {{"B", LayerAction::On}, {"A", LayerAction::Off}}, {"A", "B"}, ""},
      {"no change", {{"Z", LayerAction::NoChange}}, {"A"}, ""},
      {"one",
       {{"Dielinez", LayerAction::Off}},
       {"Dielines", "CutterMarks"},
       R"(no layer is named "Dielinez", so it was not switched: the file's layers are )"
       R"("Dielines" and "CutterMarks")"},
      {"twice, and one layer twice",
       {{"Cutz", LayerAction::On}, {"Cutz", LayerAction::Off}, {"Diez", LayerAction::Off}},
       {"Cut", "Cut"},
       R"(no layers are named "Cutz" or "Diez", so they were not switched: the file's only )"
       R"(layer is "Cut")"},
      {"no layers",
       {{"Cut", LayerAction::On}},
       {},
       R"(no layer is named "Cut", so it was not switched: the file has no layers)"},
      {"byte for byte",
       {{"cut ", LayerAction::On}},
       {"Cut"},
       R"(no layer is named "cut ", so it was not switched: the file's only layer is "Cut")"},
      {"many layers",
       {{"z", LayerAction::On}},
       eleven,
       R"(no layer is named "z", so it was not switched: the file's layers are "a", "b", )"
       R"("c", "d", "e", "f", "g", "h", "i", "j" and 1 more)"},
      {"a long name",
       {{long_name, LayerAction::On}},
       {"A"},
       "no layer is named \"" + std::string(200, 'n') +
           "\u2026\" (250 characters), so it was not switched: the file's only layer is \"A\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UnmatchedLayers unmatched = find_unmatched_layers(switches(c.layers), c.present);
    EXPECT_EQ(unmatched.empty() ? "" : unmatched.describe(), c.warning);
  }
  // From the document: the later of the two groups named A counts once.
  cos::Document doc = layered_doc("", "");
  UnmatchedLayers unmatched;
  ASSERT_TRUE(
      toggle_document_layers(doc, switches({{"C", LayerAction::On}}), &unmatched).has_value());
  EXPECT_EQ(unmatched.describe(),
            R"(no layer is named "C", so it was not switched: the file's layers are "A" and "B")");
  // The same `unmatched` is passed again below. The call has to replace its content, or A and B
  // from the first document would turn up in the second warning.
  cos::Document bare = testing::letter_pages(1);
  ASSERT_TRUE(
      toggle_document_layers(bare, switches({{"C", LayerAction::On}}), &unmatched).has_value());
  EXPECT_EQ(unmatched.describe(),
            R"(no layer is named "C", so it was not switched: the file has no layers)");
}

// Switching the marks layer off hides the marks from a renderer, and the
// layer lists show the state.
TEST(ToggleLayers, MarksLayerOffHidesTheMarks) {
  cos::Document doc = testing::letter_pages(1);
  auto manifest = testing::manifest_of(1);
  CutterMarksValues v;
  v.size = 10;
  v.margin = 5;
  // Marks and dielines go on layers of their own, so Cut can be switched off without switching
  // Die.
  v.layer = "Cut";
  v.dielines = true;
  v.dielines_layer = "Die";
  v.dielines_color = "#00ff00";
  ASSERT_TRUE(add_cutter_marks_to(doc, manifest, v).has_value());
  // Both documents get the same marks and only one is switched, so a difference between the
  // renderings comes from the switch alone.
  cos::Document shown = testing::letter_pages(1);
  auto manifest2 = testing::manifest_of(1);
  ASSERT_TRUE(add_cutter_marks_to(shown, manifest2, v).has_value());

  ASSERT_TRUE(toggle_document_layers(doc, switches({{"Cut", LayerAction::Off}})).has_value());
  const auto hidden_path = testing::save(std::move(doc), "toggle_hidden");
  const auto shown_path = testing::save(std::move(shown), "toggle_shown");
  const auto hidden = corvel::testing::render_page(hidden_path);
  const auto visible = corvel::testing::render_page(shown_path);
  // The copy left visible proves that (10, 10) lies on a black mark. Without it, white in the
  // hidden copy could just mean that the point missed the marks.
  EXPECT_EQ(visible.at(10, 10), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(hidden.at(10, 10), (std::array<int, 3>{255, 255, 255}));
  // The drawing itself is thrown away; only what the tool prints about the layers is read.
  const auto layers =
      testing::run_tool("mutool draw -Y -o /dev/null " + testing::quoted(hidden_path));
  EXPECT_NE(layers.output.find("off"), std::string::npos) << layers.output;
  EXPECT_NE(layers.output.find("Cut"), std::string::npos) << layers.output;
}

}  // namespace
}  // namespace ops
