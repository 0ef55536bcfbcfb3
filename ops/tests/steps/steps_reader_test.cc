/*
 * Checks which values the steps reader yields, which defaults fill the gaps, and which fault is
 * reported when a text has several. Texts that should read are compared as whole steps, often
 * against a second text that must mean the same, such as an array form against its object form.
 * Texts that should fail go through fault_of, which drops the position so that a case can be
 * reworded without recounting columns. The Grid members in kGridRequired are a shared base: tests
 * put braces around them, append keys, or replace a value in a copy. The later tests turn to the
 * wrapper's version check and to reading from a byte source.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "steps/steps_file.h"
#include "support/steps_test_util.h"
#include "support/test_paths.h"

namespace ops {
namespace {

using testing::read_file;
using testing::read_or_fail;

// The reader's message without its position.
std::string fault_of(std::string_view text) {
  auto steps = read_steps_list(text);
  // An empty result stands for a text that reads, which is how a case with an empty fault asks for
  // success.
  if (steps) return "";
  const std::string& message = steps.error().message();
  return message.substr(0, message.rfind(" at line "));
}

// Members only, with no braces, so that a test can add keys before it closes the object. Optional
// keys must stay out: the test of defaults relies on the absence of `columns`, `rows`, `pageOrder`
// and `layout`, and a case that appends a key already given here would turn into a duplicate
// fault. The values "Grid" and "fixed" are searched for and replaced by a later test, so their
// spelling matters too.
const std::string kGridRequired =
    R"("kind": "Grid", "paperWidth": 612, "paperHeight": 792, "center": true, "leftMargin": 1,
       "topMargin": 2, "verticalGutterWidth": 3, "cropMarks": true, "centerMarks": false,
       "lineLength": 4, "lineThickness": 5, "lineDistance": 6, "fourColorBlack": false,
       "bleeds": "fixed", "fixedBleedLeft": 7, "fixedBleedTop": 8)";

TEST(StepsReader, GridWithRequiredKeysTakesDefaults) {
  const auto steps = read_or_fail("[{" + kGridRequired + "}]");
  ASSERT_EQ(steps.size(), 1u);
  const ImposeValues* grid = steps[0].get_if<StepKind::Grid>();
  // Fatal, because the pointer is dereferenced below and would be null for a step of another kind.
  ASSERT_NE(grid, nullptr);
  // Begins with the struct's own defaults, so the comparison below also covers the members that
  // the text leaves out.
  ImposeValues expected;
  expected.paper_width = 612;
  expected.paper_height = 792;
  expected.center = true;
  expected.left_margin = 1;
  expected.top_margin = 2;
  expected.vertical_gutter_width = 3;
  // The text has keys for six of these eight values: true, false, 4, 5, 6 and false. It has none
  // for the last two, false and true, which must come from the defaults.
  expected.crop_marks = {true, false, 4, 5, 6, false, false, true};
  // Three separate keys, `bleeds`, `fixedBleedLeft` and `fixedBleedTop`, end up together in this
  // one member.
  expected.bleeds = {Bleeds::Fixed, 7, 8};
  EXPECT_EQ(*grid, expected);
  // These defaults are spelled out because the comparison above takes them from the same struct:
  // if a default changed there, both sides could change together and still be equal.
  EXPECT_EQ(grid->columns, 0);
  EXPECT_EQ(grid->rows, 0);
  EXPECT_EQ(grid->page_order, PageOrder::Sequential);
  EXPECT_EQ(grid->layout, ImposeLayout::Monkey);
}

// Reading checks types, not sense: zero sizes and counts, negative lengths and
// a "nup" that is no power of two all read. Only the step that uses a value can
// tell whether it works (a Nest step on media of size 0 would divide by it), so
// the refusal is the step's, never the reading's.
TEST(StepsReader, ValuesOnlyTheirStepCanJudgeRead) {
  // Each zero or negative number here fits the type of its key, which is as far as the reader
  // looks. The Grid step gives `columns` and `rows` as 0 outright, the same value they have when
  // left out.
  const auto steps = read_or_fail(R"([
      {"kind": "Nest", "mediaFormat": "roll", "rollWidth": 0, "paperWidth": 0, "paperHeight": 0,
       "leftMargin": -5, "topMargin": 0, "rightMargin": 0, "bottomMargin": 0, "padding": 0,
       "pixelsPerPoint": 0},
      {"kind": "Split", "chunkSize": 0},
      {"kind": "InsertPages", "filePath": "", "insertBeforePage": 0, "repeat": true,
       "repeatPageNum": 0},
      {"kind": "NupBook", "nup": 3, "binding": "saddle", "bindingGutterWidth": -1,
       "bindingGutterCreep": 0, "otherGutterWidth": 0, "otherGutterCreep": 0,
       "creepDir": "outward", "direction": "leftToRight", "leftMargin": 0, "topMargin": 0,
       "cropMarks": false, "centerMarks": false, "lineLength": 0, "lineThickness": 0,
       "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds", "fixedBleedLeft": 0,
       "fixedBleedTop": 0},
      {)" + kGridRequired + R"(, "columns": 0, "rows": 0}])");
  // Fatal, because the lines below index the list up to 4.
  ASSERT_EQ(steps.size(), 5u);
  const NestValues* nest = steps[0].get_if<StepKind::Nest>();
  ASSERT_NE(nest, nullptr);
  EXPECT_EQ(nest->media_format, MediaFormat::Roll);
  EXPECT_EQ(nest->roll_width, 0.0);
  // The sign has to survive: a negative margin is neither refused nor raised to 0.
  EXPECT_EQ(nest->left_margin, -5.0);
  EXPECT_EQ(steps[1].get_if<StepKind::Split>()->chunk_size, 0);
  EXPECT_EQ(steps[2].get_if<StepKind::InsertPages>()->repeat_page_num, 0u);
  EXPECT_EQ(steps[3].get_if<StepKind::NupBook>()->nup, 3);
  EXPECT_EQ(steps[4].get_if<StepKind::Grid>()->columns, 0);
}

TEST(StepsReader, ExamplesRead) {
  for (const char* name : {"steps.json", "all-kinds-required.json", "all-kinds-full-array.json"}) {
    SCOPED_TRACE(name);
    // Only the success of the reading counts here, so the steps it returns are dropped.
    read_or_fail(read_file(corvel::testing::project_path("examples") + "/" + name));
  }
  auto required = NewFileFormat::deserialize(
      read_file(corvel::testing::project_path("examples") + "/all-kinds-required-wrapper.json"));
  ASSERT_TRUE(required.has_value()) << required.error().message();
  // The same steps with and without the wrapper must come out equal, so a change to one of these
  // two example files has to be made in the other as well.
  EXPECT_EQ(required->steps, read_or_fail(read_file(corvel::testing::project_path("examples") +
                                                    "/all-kinds-required.json")));
  auto wrapper = NewFileFormat::deserialize(
      read_file(corvel::testing::project_path("examples") + "/all-kinds-full.json"));
  ASSERT_TRUE(wrapper.has_value()) << wrapper.error().message();
  // The wrapper is a data error for the bare-list reader, so callers retry.
  auto as_list = read_steps_list(
      read_file(corvel::testing::project_path("examples") + "/all-kinds-full.json"));
  ASSERT_FALSE(as_list.has_value());
  // A data error says that the JSON is sound but has the wrong shape for this reader. The same
  // file has just been read as a wrapper, so the object at the top level is what the list reader
  // refuses.
  EXPECT_TRUE(as_list.error().is_data());
}

// Unknown members are skipped, whatever they hold, in every kind.
TEST(StepsReader, UnknownKeysAreIgnoredEverywhere) {
  const std::string text =
      read_file(corvel::testing::project_path("examples") + "/all-kinds-required.json");
  std::string noisy = text;
  // Matches only an object whose first member is `kind`, with exactly one space after the colon.
  // Objects nested inside a step are matched too if they open this way.
  const std::string tag = "{\"kind\": ";
  // The noise goes in right after the brace, so `kind` is no longer the first member and the
  // reader has to find it further on. The inserted text is 55 characters long, which moves the
  // key's opening quote from at + 1 to at + 56. The search goes on from at + 60, inside that same
  // key, so it passes over the noise and cannot skip the brace of a later object. The loop ends
  // because a changed object no longer matches the tag.
  for (std::size_t at = noisy.find(tag); at != std::string::npos; at = noisy.find(tag, at + 60)) {
    noisy.insert(at + 1, R"("comment": [1, {"x": null}], "PaperWidth": "x", "": 0, )");
  }
  // Guards against a test that proves nothing: if the example file were spaced differently, the
  // tag would never match and the text would be compared with itself.
  ASSERT_NE(noisy, text);
  EXPECT_EQ(read_or_fail(noisy), read_or_fail(text));
}

// Array forms read like their object forms: short arrays take the defaults.
TEST(StepsReader, ArrayFormsMatchObjectForms) {
  // The array holds the kind first and then the values by position; the object names the same
  // values by key.
  struct Case {
    std::string_view array;
    std::string_view object;
  };
  // The positions follow the order in which the step declares its fields, so moving a field
  // changes the meaning of every array written for that step. In Crop the order is top, left,
  // bottom, right, and 1, 2, 3, 4 must land on those keys. An array may stop early only where the
  // rest have defaults: InsertPages with two values matches an object that spells out `repeat` as
  // false and `repeatPageNum` as 1.
  for (
      const Case& c : {
          // Some pairs also check spellings that must be equal: 90 and 90.0 for a number, "off"
          // and {"off": null} for a layer state, and 0 and "rotate" for the kind of a nudge's
          // action. The Nudge pair also mixes array and object forms at different depths and puts
          // `kind` after another key. Nest gives 14 of its 15 values, with null for the last two
          // written, and leaves the final one to its default.
          Case{
              R"(["Resize", 1, 2, true, "1"])",
              R"({"kind": "Resize", "paperWidth": 1, "paperHeight": 2, "preserveAspectRatio": true, "pageRange": "1"})"},
          Case{
              R"(["Resize", 1, 2, true, "1", 3])",
              R"({"kind": "Resize", "paperWidth": 1, "paperHeight": 2, "preserveAspectRatio": true, "pageRange": "1", "bleeds": 3})"},
          Case{R"(["Rotate", 90, "1-2"])",
               R"({"kind": "Rotate", "degrees": 90.0, "pageRange": "1-2"})"},
          Case{
              R"(["Crop", 1, 2, 3, 4, "5"])",
              R"({"kind": "Crop", "top": 1, "left": 2, "bottom": 3, "right": 4, "pageRange": "5"})"},
          Case{R"(["Shuffle", "2,1"])", R"({"kind": "Shuffle", "pageRange": "2,1"})"},
          Case{R"(["ToNumberedPages"])", R"({"kind": "ToNumberedPages", "x": 1})"},
          Case{R"(["Split", 3])", R"({"kind": "Split", "chunkSize": 3})"},
          Case{
              R"(["InsertPages", "a.pdf", 2])",
              R"({"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": 2, "repeat": false, "repeatPageNum": 1})"},
          Case{
              R"(["InsertPages", "a.pdf", 2, true, 5])",
              R"({"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": 2, "repeat": true, "repeatPageNum": 5})"},
          Case{
              R"(["Overlay", 1, 2, "o.pdf", "screen", true, 50])",
              R"({"kind": "Overlay", "leftPadding": 1, "topPadding": 2, "filePath": "o.pdf", "blendMode": "screen", "repeat": true, "opacityPercent": 50})"},
          Case{
              R"(["Nudge", [[["translate", 3, -2], "1"], [{"kind": 0, "degrees": 5}, "2"]]])",
              R"({"kind": "Nudge", "nudges": [{"action": {"x": 3, "kind": "translate", "y": -2}, "pageRange": "1"},
                    {"pageRange": "2", "action": {"kind": "rotate", "degrees": 5, "x": 1}}]})"},
          Case{
              R"(["HeaderFooter", "t", "Courier", 9, "top", "right", true, 4])",
              R"({"kind": "HeaderFooter", "text": "t", "fontName": "Courier", "fontSizeInPoints": 9, "row": "top", "column": "right", "alternateSides": true, "margins": 4, "pageRange": ""})"},
          Case{
              R"(["ColorBar", "1", true, false, "left", 1, 2, 3, true, false, true, false, true, false, true])",
              R"({"kind": "ColorBar", "pageRange": "1", "cmyk": true, "spot": false, "location": "left", "width": 1, "longMargin": 2, "shortMargin": 3, "fullToneRectangles": true, "halfToneRectangles": false, "fullHalfToneTriangles": true, "crossHairs": false, "hexagons": true, "starBursts": false, "repeat": true})"},
          Case{
              R"(["Nest", 1, 2, 3, "roll", "copyCount", 4, 5, 6, 7, 8, 9, 10, null, null])",
              R"({"kind": "Nest", "paperWidth": 1, "paperHeight": 2, "rollWidth": 3, "mediaFormat": "roll", "repeat": "copyCount", "copyCount": 4, "leftMargin": 5, "topMargin": 6, "rightMargin": 7, "bottomMargin": 8, "padding": 9, "pixelsPerPoint": 10, "rotations": null})"},
          Case{R"(["Merge"])", R"({"kind": "Merge"})"},
          Case{
              R"(["CutterMarks", "square", 1, 2, "cornersAndEdges", 3, "L", "1", "eastSouthEast", 4])",
              R"({"kind": "CutterMarks", "shape": "square", "size": 1, "margin": 2, "locations": "cornersAndEdges", "spacing": 3, "layer": "L", "pageRange": "1", "keyMarkLocation": "eastSouthEast", "keyMarkDistance": 4})"},
          Case{R"(["ToggleLayers", [["a", {"off": null}]]])",
               R"({"kind": "ToggleLayers", "layers": [["a", "off"]]})"},
      }) {
    SCOPED_TRACE(c.array);
    // Both texts become a list of one step, so they pass through the same reader and are compared
    // as whole steps.
    EXPECT_EQ(read_or_fail("[" + std::string(c.array) + "]"),
              read_or_fail("[" + std::string(c.object) + "]"));
  }
}

// Faults are reported in the order they are met: value faults of present
// keys first, then the first missing key in declaration order.
TEST(StepsReader, WhichFaultIsReported) {
  // The fault is given without its position, and an empty one means that the text must read.
  struct Case {
    std::string text;
    std::string_view fault;
  };
  // Leaves out `paperWidth`, `center` and `cropMarks`. The first case must therefore name
  // `paperWidth`, and once that key is added the next one must name `center`, although `cropMarks`
  // is still missing as well.
  const std::string grid_no_center =
      R"("kind": "Grid", "paperHeight": 792, "leftMargin": 1, "topMargin": 2,
         "verticalGutterWidth": 3, "centerMarks": false, "lineLength": 4, "lineThickness": 5,
         "lineDistance": 6, "fourColorBlack": false, "bleeds": "fixed", "fixedBleedLeft": 7,
         "fixedBleedTop": 8)";
  // Works on a copy, so the shared text stays as it is for the other cases. The quotes are part of
  // the search, which keeps it from matching the start of "fixedBleedLeft"; the 7 is the length of
  // "fixed" with both quotes.
  std::string with_bleeds_3 = kGridRequired;
  with_bleeds_3.replace(with_bleeds_3.find(R"("fixed")"), 7, "3");
  // Inside a Calendar only the imposing enumerations refuse an empty inner
  // map; the flattened "bleeds" and the Calendar's own "inputLayout" take it.
  std::string calendar = kGridRequired;
  // The 6 is the length of "Grid" with its quotes. The replacement also brings in
  // `rotateBackCover`, which a Calendar requires in addition to the Grid's keys.
  calendar.replace(calendar.find(R"("Grid")"), 6, R"("Calendar", "rotateBackCover": true)");
  // Searches afresh, because the replacement above is longer than what it replaced and has shifted
  // everything after it. The value now holds `bleeds` in its map form and also adds `inputLayout`,
  // the other key that a Calendar requires.
  calendar.replace(calendar.find(R"("fixed")"), 7,
                   R"({"fixed": {}}, "inputLayout": {"fullSheet": {}})");
  // For a short array the length in the message is the number of values before the first one that
  // is missing and has no default. Nest is refused with 12 values and with 13, while the array
  // test above reads it with 14. CutterMarks is refused with 8 and reads with 9. An array that is
  // too long is reported with its real length, such as 16 where 15 is the limit.
  for (
      const Case& c : {
          // A bad value wins over a missing key: the Calendar with {"stack": {}} reports that map
          // although `paperWidth` is absent too, and only with {"stack": null} does the missing
          // key show. The Calendar's own keys are missed before the ones it shares with Grid.
          // Number limits are checked at their edges: 3000000000 is beyond i32 but reads as the
          // u32 `insertBeforePage`, and 18446744073709551615 is the largest u64. One more than
          // that no longer fits an integer, so it is taken as floating point and refused for its
          // type.
          Case{"[{" + grid_no_center + "}]", "missing field `paperWidth`"},
          Case{"[{" + grid_no_center + R"(, "paperWidth": 1}])", "missing field `center`"},
          Case{"[{" + kGridRequired + R"(, "cropMarks": true}])", "duplicate field `cropMarks`"},
          Case{"[{" + kGridRequired + R"(, "horizontalGutterWidth": 1}])", ""},
          Case{"[{" + kGridRequired + R"(, "repeat": null}])", "invalid type: null, expected i32"},
          Case{"[{" + kGridRequired + R"(, "repeat": -1}])", ""},
          Case{"[{" + kGridRequired + R"(, "pageOrder": {"stack": {}}}])", ""},
          Case{"[{" + kGridRequired + R"(, "layout": "saddle"}])", ""},
          Case{"[{" + kGridRequired + R"(, "pageOrder": "Stack"}])",
               "unknown variant `Stack`, expected one of `sequential`, `stack`, `stepAndRepeat`"},
          Case{"[{" + kGridRequired + R"(, "creepDir": " inward"}])",
               "unknown variant ` inward`, expected `outward` or `inward`"},
          Case{"[{" + kGridRequired + R"(, "pageOrder": {"stack": null, "sequential": null}}])",
               "invalid value: map, expected map with a single key"},
          Case{"[{" + with_bleeds_3 + "}]", "invalid type: integer `3`, expected string or map"},
          Case{"[{" + calendar + "}]", ""},
          Case{"[{" + calendar + R"(, "layout": {"grid": {}}}])",
               "invalid type: map, expected unit"},
          Case{"[{" + calendar + R"(, "whiteBorder": 1}])",
               "invalid type: integer `1`, expected a boolean"},
          Case{R"([{"kind": "Calendar", "paperWidth": 1}])", "missing field `rotateBackCover`"},
          Case{R"([{"kind": "Calendar", "rotateBackCover": true}])", "missing field `inputLayout`"},
          Case{
              R"([{"kind": "Calendar", "rotateBackCover": true, "inputLayout": "fullSheet", "pageOrder": {"stack": {}}}])",
              "invalid type: map, expected unit"},
          Case{
              R"([{"kind": "Calendar", "rotateBackCover": true, "inputLayout": {"fullSheet": {}}, "pageOrder": {"stack": null}}])",
              "missing field `paperWidth`"},
          Case{R"([{"kind": "NupBook", "binding": "saddle"}])", "missing field `nup`"},
          Case{R"([{"kind": "NupBook", "nup": 4, "binding": "saddle", "bindingGutterWidth": 0,
                "bindingGutterCreep": 0, "otherGutterWidth": 0, "otherGutterCreep": 0,
                "creepDir": "outward", "direction": "leftToRight", "leftMargin": 0, "topMargin": 0,
                "cropMarks": false, "centerMarks": false, "lineLength": 0, "lineThickness": 0,
                "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds",
                "fixedBleedLeft": 0}])",
               "missing field `fixedBleedTop`"},
          Case{R"([{"kind": "ColorBar", "pageRange": "1"}])", "missing field `cmyk`"},
          Case{R"([{"kind": "HeaderFooter", "text": "t"}])", "missing field `fontName`"},
          Case{R"([{"kind": "HeaderFooter", "pageRange": null}])",
               "invalid type: null, expected a string"},
          Case{R"([{"kind": "CutterMarks", "Shape": "circle"}])", "missing field `shape`"},
          Case{R"([{"kind": "CutterMarks", "dielines": 1}])",
               "invalid type: integer `1`, expected a boolean"},
          Case{R"([{"kind": "CutterMarks", "side": 1}])",
               "invalid type: integer `1`, expected string or map"},
          Case{R"([{"kind": "CutterMarks", "margin": 1, "margin": 1}])",
               "duplicate field `margin`"},
          Case{R"([["CutterMarks", "circle", 1, 2, "cornersOnly", 3, "", "", "northNorthWest"]])",
               "invalid length 8, expected struct CutterMarksValues with 15 elements"},
          Case{
              R"([["CutterMarks", "circle", 1, 2, "cornersOnly", 3, "", "", "northNorthWest", 4, false, "", "", false, "inside", "media", 0]])",
              "invalid length 16, expected 15 elements in sequence"},
          Case{R"([["Overlay", 1, 2, "o.pdf", "normal", true]])",
               "invalid length 5, expected struct OverlayValues with 7 elements"},
          Case{R"([["Nest", 0, 0, 0, "sheets", "fillSheet", 0, 1, 1, 1, 1, 1, 1]])",
               "invalid length 12, expected struct NestValues with 15 elements"},
          Case{R"([["Nest", 0, 0, 0, "sheets", "fillSheet", 0, 1, 1, 1, 1, 1, 1, null]])",
               "invalid length 13, expected struct NestValues with 15 elements"},
          Case{R"([{"kind": "Nest", "rotations": -1}])",
               "invalid value: integer `-1`, expected u32"},
          Case{R"([{"kind": "Nest", "pagePng": "a.png"}])",
               "invalid type: string \"a.png\", expected a sequence"},
          Case{R"([{"kind": "Nest", "pagePng": ["a.png", 1]}])",
               "invalid type: integer `1`, expected a string"},
          Case{R"([{"kind": "Nudge", "nudges": {}}])", "invalid type: map, expected a sequence"},
          Case{
              R"([{"kind": "Nudge", "nudges": [{"action": {"kind": "Rotate", "degrees": 5}, "pageRange": "1"}]}])",
              "unknown variant `Rotate`, expected `rotate` or `translate`"},
          Case{R"([{"kind": "Nudge", "nudges": [{"action": {"kind": true}, "pageRange": "1"}]}])",
               "invalid type: boolean `true`, expected variant identifier"},
          Case{R"([{"kind": "Nudge", "nudges": [{"action": {"kind": -1}, "pageRange": "1"}]}])",
               "invalid type: integer `-1`, expected variant identifier"},
          Case{
              R"([{"kind": "Nudge", "nudges": [{"action": {"kind": "translate", "x": 1}, "pageRange": "1"}]}])",
              "missing field `y`"},
          Case{
              R"([{"kind": "Nudge", "nudges": [{"action": {"kind": "rotate", "kind": "rotate"}, "pageRange": "1"}]}])",
              "duplicate field `kind`"},
          Case{R"([{"kind": "Nudge", "nudges": [{"action": [], "pageRange": "1"}]}])",
               "missing field `kind`"},
          Case{R"([{"kind": "Nudge", "nudges": [{"action": 5, "pageRange": "1"}]}])",
               "invalid type: integer `5`, expected internally tagged enum NudgeAction"},
          Case{R"([{"kind": "Nudge", "nudges": [[["rotate"], "1"]]}])",
               "invalid length 0, expected struct variant NudgeAction::Rotate with 1 element"},
          Case{R"([{"kind": "Nudge", "nudges": [[["translate", 1], "1"]]}])",
               "invalid length 1, expected struct variant NudgeAction::Translate with 2 elements"},
          Case{R"([{"kind": "Nudge", "nudges": [[["rotate", 5]]]}])",
               "invalid length 1, expected struct Nudge with 2 elements"},
          Case{R"([{"kind": "ToggleLayers", "layers": [["a", "off", 1]]}])",
               "invalid length 3, expected 2 elements in sequence"},
          Case{R"([{"kind": "ToggleLayers", "layers": ["a"]}])",
               "invalid type: string \"a\", expected a tuple of size 2"},
          Case{R"([{"kind": "ToggleLayers", "layers": [[1, "off"]]}])",
               "invalid type: integer `1`, expected a string"},
          Case{R"([{"kind": "ToggleLayers", "layers": [["a", "On"]]}])",
               "unknown variant `On`, expected one of `on`, `off`, `noChange`"},
          Case{R"([{"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": 3000000000}])",
               ""},
          Case{R"([{"kind": "Rotate", "degrees": "90", "pageRange": "1"}])",
               "invalid type: string \"90\", expected f64"},
          Case{
              R"([{"kind": "Nest", "copyCount": 18446744073709551615, "leftMargin": 1, "topMargin": 1,
                "rightMargin": 1, "bottomMargin": 1, "padding": 1, "pixelsPerPoint": 2}])",
              ""},
          Case{R"([{"kind": "Nest", "copyCount": 18446744073709551616}])",
               "invalid type: floating point `18446744073709552000.0`, expected u64"},
      }) {
    SCOPED_TRACE(c.text);
    // Since success gives an empty string, this one comparison covers both the cases that must
    // fail and those that must read.
    EXPECT_EQ(fault_of(c.text), c.fault);
  }
}

// An intact file of a later version still reads; that it is newer is a separate question, put to
// the wrapper after the reading.
TEST(StepsReader, NewerVersionOfTheWrapper) {
  struct Case {
    std::string_view text;
    bool newer;
  };
  // A file counts as newer only if its kind is exactly "TavelkinValues" and its version starts
  // with a number above 1. So [2] and [2, 0] are newer, while [1, 9] is not, because its second
  // number does not count. An empty, null or absent version is not newer, and neither is [7] under
  // a null kind or one that starts with a small letter. The last case is the wrapper's array form,
  // in the order steps, kind, version.
  for (const Case& c : {
           Case{R"({"kind": "TavelkinValues", "version": [2], "steps": []})", true},
           Case{R"({"kind": "TavelkinValues", "version": [2, 0], "steps": []})", true},
           Case{R"({"kind": "TavelkinValues", "version": [1, 9], "steps": []})", false},
           Case{R"({"kind": "TavelkinValues", "version": [0], "steps": []})", false},
           Case{R"({"kind": "TavelkinValues", "version": [], "steps": []})", false},
           Case{R"({"kind": "TavelkinValues", "version": null, "steps": []})", false},
           Case{R"({"kind": "TavelkinValues", "steps": []})", false},
           Case{R"({"kind": "tavelkinValues", "version": [7], "steps": []})", false},
           Case{R"({"kind": null, "version": [7], "steps": []})", false},
           Case{R"({"steps": [], "other": {"deep": [1]}})", false},
           Case{R"([[], "TavelkinValues", [3]])", true},
       }) {
    SCOPED_TRACE(c.text);
    auto wrapper = NewFileFormat::deserialize(c.text);
    // A newer version must not make the reading fail, or the question below could not be asked at
    // all.
    ASSERT_TRUE(wrapper.has_value()) << wrapper.error().message();
    EXPECT_EQ(wrapper->is_from_newer_version(), c.newer);
  }
}

TEST(StepsReader, ReadsFromAByteSource) {
  // The space after the closing bracket is part of the test: white space may follow the list,
  // where any other character would be an error.
  corvel::MemorySource list(R"([["Merge"]] )");
  auto steps = read_steps_list(list);
  ASSERT_TRUE(steps.has_value()) << steps.error().message();
  EXPECT_EQ(steps->at(0).kind(), StepKind::Merge);

  // A step in array form has to read inside the wrapper's object as it does in a bare list.
  corvel::MemorySource wrapper(R"({"steps": [["Split", 2]]})");
  auto read = NewFileFormat::deserialize(wrapper);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->steps.at(0).get_if<StepKind::Split>()->chunk_size, 2);

  // The wrapper's own syntax error is not a data error.
  corvel::MemorySource broken(R"({"steps": [], "kind": })");
  // The value of `kind` is missing, so the text is not valid JSON, although its `steps` are
  // complete and come first.
  auto failed = NewFileFormat::deserialize(broken);
  ASSERT_FALSE(failed.has_value());
  // Callers can tell from this that the text is broken JSON, not sound JSON of the wrong shape.
  EXPECT_FALSE(failed.error().is_data());
  // Column 23 is the closing brace, found where a value was due: the text up to the space after
  // the colon takes 22 characters. The rendered error is the reader's message alone, since no step
  // is at fault.
  EXPECT_EQ(failed.error().to_error().render(), "expected value at line 1 column 23");
}

TEST(StepsReader, ExtraFilePath) {
  // The path sits at a different position in each array: it is the third value of Overlay and the
  // first of InsertPages.
  const auto steps = read_or_fail(R"([["Overlay", 1, 2, "o.pdf", "normal", true, 50],
      ["InsertPages", "i.pdf", 1], ["Merge"]])");
  EXPECT_EQ(steps[0].extra_file_path(), "o.pdf");
  EXPECT_EQ(steps[1].extra_file_path(), "i.pdf");
  // A step that uses no other file gives no path at all, which differs from an empty path.
  EXPECT_EQ(steps[2].extra_file_path(), std::nullopt);
}

}  // namespace
}  // namespace ops
