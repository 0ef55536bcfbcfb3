// Every text key of every step kind, given a text far longer than anyone
// types (a page range or a font name pasted by mistake): where the text is
// at fault the error quotes it in part, with its length; where any text will
// do (a header's text, layer names) the step runs. The keys naming files
// are the program's to open, and are tested there.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/step_runner.h"
#include "steps/steps_file.h"
#include "support/saved_doc.h"

namespace ops {
namespace {

// Each case goes through two stages: its step is parsed from JSON, which has to succeed for every
// case, and is then run on a two-page book. A long text is therefore expected to be refused by
// run_step, never by read_steps_list.
TEST(LongTexts, EveryTextKeyIsQuotedInPart) {
  struct Case {
    const char* key;
    std::string step;  // "@" stands for the long text
    bool fails;
  };
  // This fragment and the next carry no braces, so a case can wrap them and append just the keys
  // it varies.
  const std::string marks =
      R"("kind": "CutterMarks", "shape": "circle", "size": 10, "margin": 5, "locations":
         "cornersOnly", "spacing": 100, "keyMarkLocation": "northNorthWest",
         "keyMarkDistance": 50)";
  const std::string header =
      R"("kind": "HeaderFooter", "fontSizeInPoints": 9, "row": "bottom", "column": "center",
         "alternateSides": false, "margins": 18)";
  const Case cases[] = {
      {"Resize pageRange",
       R"({"kind": "Resize", "paperWidth": 100, "paperHeight": 100, "preserveAspectRatio": true,
           "pageRange": "@"})",
       true},
      {"Rotate pageRange", R"({"kind": "Rotate", "degrees": 90, "pageRange": "@"})", true},
      {"Crop pageRange",
       R"({"kind": "Crop", "top": 1, "left": 1, "bottom": 1, "right": 1, "pageRange": "@"})", true},
      {"Shuffle pageRange", R"({"kind": "Shuffle", "pageRange": "@"})", true},
      {"Flip pageRange", R"({"kind": "Flip", "pageRange": "@"})", true},
      {"Nudge pageRange",
       R"({"kind": "Nudge", "nudges": [{"action": {"kind": "translate", "x": 1, "y": 1},
           "pageRange": "@"}]})",
       true},
      {"HeaderFooter text", "{" + header + R"(, "fontName": "Helvetica", "text": "@"})", false},
      {"HeaderFooter fontName", "{" + header + R"(, "text": "p", "fontName": "@"})", true},
      {"HeaderFooter pageRange",
       "{" + header + R"(, "text": "p", "fontName": "Helvetica", "pageRange": "@"})", true},
      {"ColorBar pageRange",
       R"({"kind": "ColorBar", "pageRange": "@", "cmyk": true, "spot": false,
           "location": "bottom", "width": 12, "longMargin": 6, "shortMargin": 36,
           "fullToneRectangles": true, "halfToneRectangles": true, "fullHalfToneTriangles": false,
           "crossHairs": true, "hexagons": false, "starBursts": false, "repeat": true})",
       true},
      {"CutterMarks pageRange", "{" + marks + R"(, "layer": "Regmarks", "pageRange": "@"})", true},
      {"CutterMarks layer", "{" + marks + R"(, "layer": "@", "pageRange": "all"})", false},
      {"CutterMarks layer and dielinesLayer",
       "{" + marks +
           R"(, "layer": "@", "pageRange": "all", "dielines": true, "dielinesLayer": "@"})",
       true},
      {"CutterMarks dielinesColor",
       "{" + marks +
           R"(, "layer": "Regmarks", "pageRange": "all", "dielines": true,
              "dielinesColor": "@"})",
       true},
      {"ToggleLayers layer name", R"({"kind": "ToggleLayers", "layers": [["@", "off"]]})", false},
  };
  // The letter needs no escaping in JSON and is not the placeholder, so inserted text neither
  // breaks the step nor gets replaced again. The length comes back in the error as 100000.
  const std::string text(100'000, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string step = c.step;
    // One case holds the placeholder twice, for layer and dielinesLayer, so a single replacement
    // would leave a short name behind. That case is expected to fail although a long layer name
    // alone runs.
    for (std::size_t at = step.find('@'); at != std::string::npos; at = step.find('@', at)) {
      step.replace(at, 1, text);
      // Resuming behind the inserted text spares a search through its 100,000 letters.
      at += text.size();
    }
    auto steps = read_steps_list("[" + step + "]");
    // The message is cut here and below because a failing test could otherwise print the whole
    // long text.
    ASSERT_TRUE(steps.has_value()) << steps.error().message().substr(0, 300);
    std::vector<InputDoc> docs;
    docs.push_back(testing::book_doc(2));
    StickerShapes shapes;
    auto done = run_step(
        steps->front(), std::move(docs), nullptr, shapes,
        [](std::size_t n) { return std::string(n, 'a'); }, [](StepProgress) {}, 0);
    if (!c.fails) {
      EXPECT_TRUE(done.has_value()) << done.error().render().substr(0, 300);
      continue;
    }
    ASSERT_FALSE(done.has_value());
    const std::string shown = done.error().render();
    // The bound covers the whole rendered error, with the step's name and the reason, so a message
    // quoting the text in full fails by a wide margin.
    EXPECT_LT(shown.size(), 1024U) << shown.substr(0, 1024);
    // At least 100 letters must stand directly before the ellipsis. A longer quote would pass too,
    // as long as the bound above holds.
    EXPECT_NE(shown.find(std::string(100, 'a') + "\u2026"), std::string::npos) << shown;
    // The count is that of the whole text, not of the part quoted.
    EXPECT_NE(shown.find(" (100000 characters)"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace ops
