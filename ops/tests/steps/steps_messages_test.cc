// The reader's exact messages, each with its position, for the faults a steps
// file's author meets.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "steps/steps_file.h"

namespace ops {
namespace {

// List sends a case's text to read_steps_list, which takes a bare array of steps. Wrapper sends it
// to NewFileFormat::deserialize, which takes the object that holds the array under `steps`. The
// same text can fail differently in each: "5" is met with "expected a sequence" by the one and
// with "expected struct NewFileFormat" by the other.
enum class Shape { List, Wrapper };
using C = JsonErrorCategory;

// One text and the error it must give. An empty message marks a text that must read, and the
// category is then not compared, so the C::Data in the row of "[]" followed by white space has no
// effect.
struct MessageCase {
  Shape shape;
  // Owns its characters, since some rows join kResize with a tail at run time and nothing else
  // would keep the joined text alive.
  std::string text;
  // A view is enough here, because the rows give string literals, which last as long as the
  // program.
  std::string_view message;
  C category;
};

// A Resize step with its required keys, to which a case adds one member.
const std::string kResize =
    R"({"kind": "Resize", "paperWidth": 1, "paperHeight": 2, "preserveAspectRatio": true, "pageRange": "1")";

// Lines count from 1 and columns count the bytes read on the line, so a text that ends just after
// a line break is at column 0 of the next line. A `kind` of the wrong type is placed at its value,
// but a bad value of another key at the step's closing brace: in the first kResize row the null
// ends at column 116 and the message says 117. Any change to the length of kResize therefore
// shifts the expected columns. kResize must also stay defined above this table, since objects at
// namespace scope are initialised in the order they are written.
const MessageCase kCases[] = {
    // Syntax, end of text and trailing text: no second reading.
    {Shape::List, "", "EOF while parsing a value at line 1 column 0", C::Eof},
    {Shape::List, "   \n", "EOF while parsing a value at line 2 column 0", C::Eof},
    {Shape::List, "\xEF\xBB\xBF[]", "expected value at line 1 column 1", C::Syntax},
    {Shape::List, "x", "expected value at line 1 column 1", C::Syntax},
    {Shape::List, "[] []", "trailing characters at line 1 column 4", C::Syntax},
    {Shape::List, "[]\n\t\r ", "", C::Data},
    {Shape::List, "[", "EOF while parsing a list at line 1 column 1", C::Eof},
    {Shape::List, "[{", "EOF while parsing an object at line 1 column 2", C::Eof},
    {Shape::List, R"([{"kind)", "EOF while parsing a string at line 1 column 7", C::Eof},
    {Shape::List, R"([{"kind" "Merge"}])", "expected `:` at line 1 column 10", C::Syntax},
    {Shape::List, R"([{"kind": "Merge" "a": 1}])", "expected `,` or `}` at line 1 column 19",
     C::Syntax},
    {Shape::List, R"([{"kind": "Merge"} {}])", "expected `,` or `]` at line 1 column 20",
     C::Syntax},
    {Shape::List, R"([{"kind": "Merge",}])", "trailing comma at line 1 column 19", C::Syntax},
    {Shape::List, "[1,]", "trailing comma at line 1 column 4", C::Syntax},
    {Shape::List, "[{1: 2}]", "key must be a string at line 1 column 3", C::Syntax},
    {Shape::List, "[tru]", "expected ident at line 1 column 5", C::Syntax},
    {Shape::List, "[nul", "EOF while parsing a value at line 1 column 4", C::Eof},
    {Shape::List, "[01]", "invalid number at line 1 column 3", C::Syntax},
    {Shape::List, "[-]", "invalid number at line 1 column 3", C::Syntax},
    {Shape::List, "[1.]", "invalid number at line 1 column 4", C::Syntax},
    {Shape::List, "[1e400]", "number out of range at line 1 column 6", C::Syntax},
    {Shape::List, R"(["\x"])", "invalid escape at line 1 column 4", C::Syntax},
    {Shape::List, R"(["\u12G4"])", "invalid escape at line 1 column 7", C::Syntax},
    {Shape::List, R"(["\ud800"])", "lone leading surrogate in hex escape at line 1 column 8",
     C::Syntax},
    {Shape::List, R"(["\ud800\u0041"])", "lone leading surrogate in hex escape at line 1 column 14",
     C::Syntax},
    {Shape::List, R"(["\udc00"])", "lone trailing surrogate in hex escape at line 1 column 8",
     C::Syntax},
    {Shape::List, "[\"a\tb\"]",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4",
     C::Syntax},
    {Shape::List, "[\"\xC3(\"]", "invalid unicode code point at line 1 column 4", C::Syntax},
    // Where the reading of a bad character stops: at a byte that starts none,
    // after a sequence whose value is no character, at a byte that continues
    // nothing, at the end of the text.
    {Shape::List, "[\"\xFF\"]", "invalid unicode code point at line 1 column 3", C::Syntax},
    {Shape::List, "[\"\xE0\x80\x80\"]", "invalid unicode code point at line 1 column 5", C::Syntax},
    {Shape::List, "[\"\xF4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 6",
     C::Syntax},
    {Shape::List,
     "[\"\xE0\x80"
     "A\"]",
     "invalid unicode code point at line 1 column 5", C::Syntax},
    {Shape::List, "[\"\xE2\x82", "EOF while parsing a string at line 1 column 4", C::Eof},
    // A syntax error after a data error is still a syntax error.
    {Shape::List, R"([{"kind": "grid"}, x])", "expected value at line 1 column 20", C::Syntax},
    // Shape and kind.
    {Shape::List, "{}", "invalid type: map, expected a sequence at line 1 column 1", C::Data},
    {Shape::List, "5", "invalid type: integer `5`, expected a sequence at line 1 column 1",
     C::Data},
    {Shape::List, "[5]",
     "invalid type: integer `5`, expected internally tagged enum OpValues at line 1 column 2",
     C::Data},
    {Shape::List, "[{}]", "missing field `kind` at line 1 column 3", C::Data},
    {Shape::List, "[[]]", "missing field `kind` at line 1 column 3", C::Data},
    {Shape::List, R"([{"kind": 2}])",
     "invalid type: integer `2`, expected variant identifier at line 1 column 11", C::Data},
    {Shape::List, R"([{"kind": "Merge", "kind": "Merge"}])",
     "duplicate field `kind` at line 1 column 20", C::Data},
    {Shape::List, R"([{"kind": "grid"}])",
     "unknown variant `grid`, expected one of `Resize`, `Rotate`, `Grid`, `Cards`, `Monkey`, "
     "`Booklet`, `NupBook`, `Crop`, `Shuffle`, `ToNumberedPages`, `Flip`, `Split`, `Overlay`, "
     "`Nudge`, `HeaderFooter`, `ColorBar`, `Nest`, `Calendar`, `InsertPages`, `Merge`, "
     "`CutterMarks`, `ToggleLayers` at line 1 column 11",
     C::Data},
    {Shape::List, R"([["Merge", 1]])",
     "invalid length 1, expected 0 elements in sequence at line 1 column 13", C::Data},
    {Shape::List, R"([["Grid"]])",
     "invalid type: sequence, expected struct ImposeValues at line 1 column 9", C::Data},
    {Shape::List, R"([["Rotate", 90]])",
     "invalid length 1, expected struct RotateValues with 2 elements at line 1 column 15", C::Data},
    {Shape::List, R"([["Rotate", 90, "1", 3]])",
     "invalid length 3, expected 2 elements in sequence at line 1 column 23", C::Data},
    {Shape::List, R"([["Flip", "1", "2"]])",
     "invalid length 2, expected 1 element in sequence at line 1 column 19", C::Data},
    {Shape::List, R"([["Nest"]])",
     "invalid length 6, expected struct NestValues with 15 elements at line 1 column 9", C::Data},
    // Values by type; record faults are reported at the end of the step.
    {Shape::List, "[" + kResize + ", \"bleeds\": null}]",
     "invalid type: null, expected f64 at line 1 column 117", C::Data},
    {Shape::List, "[" + kResize + ", \"bleeds\": \"2\"}]",
     "invalid type: string \"2\", expected f64 at line 1 column 116", C::Data},
    {Shape::List, R"([{"kind": "Split", "chunkSize": 2.0}])",
     "invalid type: floating point `2.0`, expected i32 at line 1 column 36", C::Data},
    {Shape::List, R"([{"kind": "Split", "chunkSize": -0}])",
     "invalid type: floating point `-0.0`, expected i32 at line 1 column 35", C::Data},
    {Shape::List, R"([{"kind": "Split", "chunkSize": 3000000000}])",
     "invalid value: integer `3000000000`, expected i32 at line 1 column 43", C::Data},
    {Shape::List, R"([{"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": -1}])",
     "invalid value: integer `-1`, expected u32 at line 1 column 69", C::Data},
    {Shape::List,
     R"([{"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": 4294967296}])",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 77", C::Data},
    {Shape::List, R"([{"kind": "Nest", "copyCount": 2.5}])",
     "invalid type: floating point `2.5`, expected u64 at line 1 column 35", C::Data},
    {Shape::List, R"([{"kind": "Crop", "pageRange": "1", "pageRange": "2"}])",
     "duplicate field `pageRange` at line 1 column 53", C::Data},
    {Shape::List, R"([{"kind": "Crop", "left": 1, "bottom": 1, "right": 1}])",
     "missing field `top` at line 1 column 53", C::Data},
    {Shape::List, R"([{"kind": "Flip", "pageRange": true}])",
     "invalid type: boolean `true`, expected a string at line 1 column 36", C::Data},
    {Shape::List, R"([{"kind": "ToggleLayers", "layers": {}}])",
     "invalid type: map, expected a sequence at line 1 column 39", C::Data},
    {Shape::List, R"([{"kind": "ToggleLayers", "layers": [["a"]]}])",
     "invalid length 1, expected a tuple of size 2 at line 1 column 44", C::Data},
    {Shape::List, R"([{"kind": "Nudge", "nudges": [5]}])",
     "invalid type: integer `5`, expected struct Nudge at line 1 column 33", C::Data},
    {Shape::List, R"([{"kind": "Nudge", "nudges": [{"action": {"kind": 2}, "pageRange": "1"}]}])",
     "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 73", C::Data},
    // Enumerations.
    {Shape::List, R"([{"kind": "HeaderFooter", "row": "Top"}])",
     "unknown variant `Top`, expected `top` or `bottom` at line 1 column 39", C::Data},
    {Shape::List, R"([{"kind": "HeaderFooter", "row": ""}])",
     "unknown variant ``, expected `top` or `bottom` at line 1 column 36", C::Data},
    {Shape::List, R"([{"kind": "Overlay", "paddingPosition": null}])",
     "invalid type: null, expected string or map at line 1 column 45", C::Data},
    {Shape::List, R"([{"kind": "Overlay", "paddingPosition": {}}])",
     "invalid value: map, expected map with a single key at line 1 column 43", C::Data},
    {Shape::List, R"([{"kind": "Overlay", "blendMode": {"screen": 1}}])",
     "invalid type: integer `1`, expected unit at line 1 column 48", C::Data},
    // The wrapper.
    {Shape::Wrapper, "5",
     "invalid type: integer `5`, expected struct NewFileFormat at line 1 column 1", C::Data},
    {Shape::Wrapper, "{}", "missing field `steps` at line 1 column 2", C::Data},
    {Shape::Wrapper, R"({"steps": [], "steps": []})", "duplicate field `steps` at line 1 column 26",
     C::Data},
    {Shape::Wrapper, R"({"steps": [], "version": "1"})",
     "invalid type: string \"1\", expected a sequence at line 1 column 29", C::Data},
    {Shape::Wrapper, R"({"steps": [], "version": [-1]})",
     "invalid value: integer `-1`, expected u32 at line 1 column 30", C::Data},
    {Shape::Wrapper, R"({"steps": {}})",
     "invalid type: map, expected a sequence at line 1 column 13", C::Data},
    {Shape::Wrapper, R"([[], null])",
     "invalid length 2, expected struct NewFileFormat with 3 elements at line 1 column 10",
     C::Data},
    {Shape::Wrapper, R"({"steps": [], "kind": "x",})", "trailing comma at line 1 column 27",
     C::Syntax},
};

// Runs each row through the reader its shape names and compares the whole message, position
// included. Only EXPECT is used, so one failing row does not keep the rest from running.
TEST(StepsMessages, Table) {
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Message and category both stay empty when the text reads. A row that expects a fault then
    // fails on the empty message, and a row that expects none fails on whatever message a fault
    // puts here.
    std::string message;
    std::optional<C> category;
    if (c.shape == Shape::List) {
      auto steps = read_steps_list(c.text);
      // The comma puts both assignments under the one condition, so error() is asked for only when
      // the reading has failed.
      if (!steps) message = steps.error().message(), category = steps.error().category();
    } else {
      // Called directly, with no first try as a bare list, so a fault in `steps`, `kind` or
      // `version` shows in the wrapper reader's own words.
      auto wrapper = NewFileFormat::deserialize(c.text);
      if (!wrapper) message = wrapper.error().message(), category = wrapper.error().category();
    }
    EXPECT_EQ(message, c.message);
    // A row without a message has no category to check: after a successful reading the optional is
    // empty, and comparing it with the row's category would fail.
    if (!c.message.empty()) {
      // An empty optional compares unequal to a plain category, so a text that reads where a fault
      // was due fails here as well as above, without any access to a value that is not there.
      EXPECT_EQ(category, c.category);
    }
  }
}

// A user's text is quoted up to 200 characters; a longer one is cut, and
// its length follows the quote.
TEST(StepsMessages, LongTextsAreCut) {
  // Plain ASCII, so characters and bytes come to the same number. The quote keeps 200 of the 300,
  // and the ellipsis is added on top of those 200.
  const std::string text(300, 'y');
  const std::string cut = std::string(200, 'y') + "…";
  // The message is compared only as a prefix, because what follows it, such as the rest of a list
  // of variants or the column, is not the subject here.
  struct LongCase {
    std::string steps;
    std::string message;  // its start
  };
  // Four places where the user's own text is quoted: an unknown step kind, an unknown blend mode,
  // an unknown action inside a nudge, and a string where a number is due. The count in brackets is
  // the full length, 300, not the 200 shown. Each expected text goes on past that count, which
  // shows that the cut shortens the quote alone and leaves the rest of the message standing.
  for (const LongCase& c : {
           LongCase{R"([{"kind": ")" + text + R"("}])",
                    "unknown variant `" + cut + "` (300 characters), expected one of `Resize`"},
           LongCase{R"([{"kind": "Overlay", "blendMode": ")" + text + R"("}])",
                    "unknown variant `" + cut + "` (300 characters), expected one of `normal`"},
           LongCase{R"([{"kind": "Nudge", "nudges": [{"action": {"kind": ")" + text +
                        R"("}, "pageRange": "1"}]}])",
                    "unknown variant `" + cut + "` (300 characters), expected `rotate` or "
                                                "`translate` at line 1 column "},
           LongCase{R"([{"kind": "Split", "chunkSize": ")" + text + R"("}])",
                    "invalid type: string \"" + cut + "\" (300 characters), expected i32 at "},
       }) {
    // Twenty characters keep the long run of y out of the trace: "invalid type: string" fits
    // exactly, and the other messages show their first three y.
    SCOPED_TRACE(c.message.substr(0, 20));
    auto steps = read_steps_list(c.steps);
    // Stops the test if the text reads, since the next line asks for the error.
    ASSERT_FALSE(steps.has_value());
    // A backward search that starts at index 0 can match only at index 0, so this tests for a
    // prefix without looking further into the message. The full message is printed on failure.
    EXPECT_EQ(steps.error().message().rfind(c.message, 0), 0U) << steps.error().message();
  }
}

// A fault in a step names the step and the key above the reader's text,
// which stays the innermost, word for word; a type word such as "i32" is
// said in plain words there, and a missing key is shown beside the step's
// unknown keys, which may be its misspelling. Faults inside a value that a
// key holds (a nudge) name that key alone.
TEST(StepsMessages, FaultsNameTheStepAndTheKey) {
  using Chain = std::vector<std::string>;
  // A faulty text and the whole chain of messages it must give, outermost first. The reader's
  // message with its position is the last entry, and the sole entry where the fault lies outside
  // the steps.
  struct PlaceCase {
    Shape shape;
    std::string text;
    Chain chain;
  };
  const std::string booklet =
      R"({"kind": "Booklet", "paperWidth": 842, "paperHeight": 595, "leftMargin": 0,
          "topMargin": 0, "verticalGutterWidth": 0, "centerMarks": false, "lineLength": 0,
          "lineThickness": 0, "lineDistance": 0, "fourColorBlack": false, "bleeds": "noBleeds",
          "fixedBleedLeft": 0, "fixedBleedTop": 0)";
  // The first link gives the step's place, counted from 1, and its kind. It says what the key
  // takes when the reader's text has a type word: i32 becomes "a whole number", u32 "a whole
  // number of 0 or more" and f64 "a number", while "a boolean" is plain already and adds nothing.
  // Unknown keys are named only beside a missing key of the step itself, and five at most: the
  // Crop case has six, a to f, and ends in "and 1 more". The array form of Rotate writes no keys,
  // yet its bad value is still named as `degrees`.
  const PlaceCase cases[] = {
      {Shape::List, "[" + booklet + R"(, "cropMarks": false, "center": "yes"}])",
       {"step 1 (Booklet): key \"center\"",
        "invalid type: string \"yes\", expected a boolean at line 4 column 87"}},
      {Shape::List, R"([{"kind": "Merge"}, {"kind": "Split", "chunkSize": "five"}])",
       {"step 2 (Split): key \"chunkSize\" takes a whole number",
        "invalid type: string \"five\", expected i32 at line 1 column 58"}},
      {Shape::List, "[" + kResize + R"(, "bleeds": "2"}])",
       {"step 1 (Resize): key \"bleeds\" takes a number",
        "invalid type: string \"2\", expected f64 at line 1 column 116"}},
      {Shape::List,
       R"([{"kind": "InsertPages", "filePath": "a.pdf", "insertBeforePage": -1}])",
       {"step 1 (InsertPages): key \"insertBeforePage\" takes a whole number of 0 or more",
        "invalid value: integer `-1`, expected u32 at line 1 column 69"}},
      {Shape::List, R"([["Rotate", "90", "1"]])",
       {"step 1 (Rotate): key \"degrees\" takes a number",
        "invalid type: string \"90\", expected f64 at line 1 column 22"}},
      {Shape::List, R"([{"kind": "Resize", "paperWidht": 1, "paperHeight": 2}])",
       {"step 1 (Resize): the step has an unknown key \"paperWidht\"",
        "missing field `paperWidth` at line 1 column 54"}},
      {Shape::List, "[" + booklet + R"(, "cropMark": false, "Center": true}])",
       {"step 1 (Booklet): the step has unknown keys \"cropMark\" and \"Center\"",
        "missing field `center` at line 4 column 85"}},
      {Shape::List, R"([{"kind": "Crop", "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6}])",
       {"step 1 (Crop): the step has unknown keys \"a\", \"b\", \"c\", \"d\", \"e\" and 1 more",
        "missing field `top` at line 1 column 65"}},
      {Shape::List, R"([{"kind": "Crop", "left": 1, "bottom": 1, "right": 1}])",
       {"step 1 (Crop)", "missing field `top` at line 1 column 53"}},
      {Shape::List, R"([{"kind": "Nudge", "nudges": [{"action": {"kind": "rotate"}}], "x": 1}])",
       {"step 1 (Nudge): key \"nudges\"", "missing field `degrees` at line 1 column 70"}},
      {Shape::Wrapper, R"({"steps": [{"kind": "Split", "chunkSize": "x"}]})",
       {"step 1 (Split): key \"chunkSize\" takes a whole number",
        "invalid type: string \"x\", expected i32 at line 1 column 46"}},
      // Faults outside a step's keys are the reader's text alone.
      {Shape::List, R"([{"kind": "Rotate", "degrees": 9, "degrees": 9}])",
       {"step 1 (Rotate)", "duplicate field `degrees` at line 1 column 47"}},
      {Shape::Wrapper, R"({"steps": [], "version": "1"})",
       {"invalid type: string \"1\", expected a sequence at line 1 column 29"}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Takes a copy of the error, because each result ends with its branch. After that both shapes
    // go through the same checks.
    std::optional<JsonError> error;
    if (c.shape == Shape::List) {
      auto steps = read_steps_list(c.text);
      if (!steps) error = steps.error();
    } else {
      auto wrapper = NewFileFormat::deserialize(c.text);
      if (!wrapper) error = wrapper.error();
    }
    // Must come before the dereference below. An ASSERT leaves the whole test, so a text that
    // reads by mistake also keeps the later cases from running.
    ASSERT_TRUE(error.has_value());
    // The entire chain is compared, so a link too many fails just as a missing or reworded one
    // does. That is how the `version` case shows that no step is put in front of a fault in the
    // wrapper.
    EXPECT_EQ(error->to_error().chain(), c.chain);
  }
}

}  // namespace
}  // namespace ops
