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
    bool usage_edited;
  };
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
    EXPECT_EQ(testing::flat(*doc.get_object(cos::Id{7, 0})),
              testing::syntax(c.usage_edited
                                  ? "<< /Zoom << /min 2 >> >>"
                                  : "<< /Print << /PrintState /OFF >> /View << /ViewState /OFF >> "
                                    "/Zoom << /min 2 >> >>"));
    EXPECT_EQ(
        testing::flat(*doc.get_object(cos::Id{6, 0})),
        testing::syntax(c.usage_edited ? "<< /Type /OCG /Name (A) /Usage << /Export << >> >> >>"
                                       : "<< /Type /OCG /Name (A) /Usage << /Export << >> "
                                         "/Print << /PrintState /OFF >> >> >>"));
    testing::save(std::move(doc), "toggle_" + std::to_string(&c - cases));
  }
}

TEST(ToggleLayers, DocumentWithoutLayersStaysAsItIs) {
  cos::Document doc = testing::letter_pages(1);
  auto done = toggle_document_layers(doc, switches({{"Cut", LayerAction::Off}}));
  ASSERT_TRUE(done.has_value()) << done.error().render();
  EXPECT_FALSE(doc.is_modified());
  EXPECT_EQ(at_path(doc, {"Root", "OCProperties"}), testing::syntax("null"));
  // With /OCProperties but no /D, the default configuration is made.
  cos::Document bare = testing::numbered_doc(
      {testing::kLetter}, "/OCProperties << /OCGs [4 0 R] >>", {"<< /Type /OCG /Name (X) >>"});
  ASSERT_TRUE(toggle_document_layers(bare, switches({{"Y", LayerAction::On}})).has_value());
  EXPECT_EQ(at_path(bare, {"Root", "OCProperties"}),
            testing::syntax("<< /D << /OFF [ ] /ON [ ] >> /OCGs [ 4 0 R ] >>"));
  testing::save(std::move(bare), "toggle_bare");
}

// Switching the marks layer off hides the marks from a renderer, and the
// layer lists show the state.
TEST(ToggleLayers, MarksLayerOffHidesTheMarks) {
  cos::Document doc = testing::letter_pages(1);
  auto manifest = testing::manifest_of(1);
  CutterMarksValues v;
  v.size = 10;
  v.margin = 5;
  v.layer = "Cut";
  v.dielines = true;
  v.dielines_layer = "Die";
  v.dielines_color = "#00ff00";
  ASSERT_TRUE(add_cutter_marks_to(doc, manifest, v).has_value());
  cos::Document shown = testing::letter_pages(1);
  auto manifest2 = testing::manifest_of(1);
  ASSERT_TRUE(add_cutter_marks_to(shown, manifest2, v).has_value());

  ASSERT_TRUE(toggle_document_layers(doc, switches({{"Cut", LayerAction::Off}})).has_value());
  const auto hidden_path = testing::save(std::move(doc), "toggle_hidden");
  const auto shown_path = testing::save(std::move(shown), "toggle_shown");
  const auto hidden = corvel::testing::render_page(hidden_path);
  const auto visible = corvel::testing::render_page(shown_path);
  EXPECT_EQ(visible.at(10, 10), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(hidden.at(10, 10), (std::array<int, 3>{255, 255, 255}));
  const auto layers =
      testing::run_tool("mutool draw -Y -o /dev/null " + testing::quoted(hidden_path));
  EXPECT_NE(layers.output.find("off"), std::string::npos) << layers.output;
  EXPECT_NE(layers.output.find("Cut"), std::string::npos) << layers.output;
}

}  // namespace
}  // namespace ops
