// The steps that write their input's own bytes with an update (a reverse, a
// Rotate of 90, a Crop, a ColorBar, the first file of a Merge) refuse an
// input changed while their output is written: cut short, rewritten at the
// same size with its time set back, grown or replaced under its name, at
// the moment its bytes are copied or while the update after them is
// written. The refusal names the input and leaves no output file; an
// unchanged input gives an output qpdf reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impose/imposing_run.h"
#include "run_program.h"
#include "runner/step_runner.h"
#include "steps/steps_file.h"
#include "support/input_changes.h"
#include "support/labelled_book.h"
#include "support/tool_oracle.h"
#include "system/replace_file.h"

namespace cli {
namespace {

// Passes every byte on, and makes the change once `trigger` bytes have
// gone through.
class ChangingSink final : public corvel::ByteSink {
 public:
  ChangingSink(corvel::ByteSink& inner, std::uint64_t trigger, std::function<void()> change)
      : inner_(inner), trigger_(trigger), change_(std::move(change)) {}
  corvel::Result<void> write(std::string_view bytes) override {
    if (corvel::Result<void> r = inner_.write(bytes); !r) return r;
    written_ += bytes.size();
    if (change_ && written_ >= trigger_) std::exchange(change_, nullptr)();
    return corvel::ok();
  }

 private:
  corvel::ByteSink& inner_;
  std::uint64_t trigger_;
  std::uint64_t written_ = 0;
  std::function<void()> change_;
};

// The step, over the inputs opened as the program opens them, saved to
// `output` as the program saves its outputs, with `change` made to the
// first input once `trigger` bytes of the output are written (none when
// `change` is empty).
corvel::Result<FileId> run_and_save(const std::string& steps_json,
                                    const std::vector<std::filesystem::path>& inputs,
                                    const std::filesystem::path& output, std::uint64_t trigger,
                                    std::function<void()> change) {
  auto steps = ops::read_steps_list(steps_json);
  EXPECT_TRUE(steps.has_value());
  std::vector<ops::InputDoc> docs;
  for (const std::filesystem::path& input : inputs) {
    auto doc = open_input_document(input);
    if (!doc) return std::move(doc).error();
    auto made = ops::make_input_doc(std::move(*doc));
    if (!made) return std::move(made).error();
    docs.push_back(std::move(*made));
  }
  ops::StickerShapes shapes;
  auto done = ops::run_step(
      steps->front(), std::move(docs), nullptr, shapes,
      [](std::size_t n) { return std::string(n, 'a'); }, [](ops::StepProgress) {});
  if (!done) return std::move(done).error();
  EXPECT_EQ(done->size(), 1u);
  corvel::cos::Document doc = std::move(done->front().doc);
  return make_new_file(output, [&](corvel::ByteSink& sink) {
    ChangingSink changing(sink, trigger, std::move(change));
    return corvel::cos::Document::serialize_to(std::move(doc), changing);
  });
}

struct StepCase {
  const char* name;
  const char* steps;
  bool merge;  // a second input follows the one changed
};

const std::vector<StepCase>& step_cases() {
  static const std::vector<StepCase> cases{
      {"reverse", R"([{"kind": "Shuffle", "pageRange": "last-1"}])", false},
      {"rotate 90", R"([{"kind": "Rotate", "degrees": 90, "pageRange": "all"}])", false},
      {"crop",
       R"([{"kind": "Crop", "top": 10, "left": 10, "bottom": 10, "right": 10,
            "pageRange": "all"}])",
       false},
      {"colour bar",
       R"([{"kind": "ColorBar", "pageRange": "all", "cmyk": true, "spot": false,
            "location": "bottom", "width": 12, "longMargin": 6, "shortMargin": 36,
            "fullToneRectangles": true, "halfToneRectangles": true,
            "fullHalfToneTriangles": false, "crossHairs": true, "hexagons": false,
            "starBursts": false, "repeat": true}])",
       false},
      {"merge, its first file", R"([{"kind": "Merge"}])", true},
  };
  return cases;
}

// A book of six numbered pages in a folder of its own, and for a Merge a
// second book of two after it.
struct Inputs {
  explicit Inputs(bool merge) {
    const std::string box = "/MediaBox [0 0 300 500]";
    paths.push_back(dir.write("book.pdf", ops::testing::labelled_book(6, box)));
    if (merge) paths.push_back(dir.write("more.pdf", ops::testing::labelled_book(2, box, "", 6)));
    output = dir.path() / "out.pdf";
  }
  testing::TempDir dir;
  std::vector<std::filesystem::path> paths;
  std::filesystem::path output;
};

std::set<std::string> folder_entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(ChangedInput, UnchangedInputIsWritten) {
  for (const StepCase& step : step_cases()) {
    SCOPED_TRACE(step.name);
    Inputs in(step.merge);
    auto saved = run_and_save(step.steps, in.paths, in.output, 0, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().render();
    const auto check = corvel::testing::qpdf_check(in.output);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

TEST(ChangedInput, ChangeWhileTheOutputIsWrittenIsRefused) {
  struct Moment {
    const char* name;
    // Bytes of the output written before the change, for an input of `size`.
    std::function<std::uint64_t(std::uint64_t size)> trigger;
  };
  const std::vector<Moment> moments{
      {"as its bytes are copied", [](std::uint64_t) { return 1; }},
      {"as the update is written", [](std::uint64_t size) { return size + 2; }},
  };
  for (const StepCase& step : step_cases()) {
    for (const corvel::testing::InputChange& change : corvel::testing::input_changes()) {
      for (const Moment& moment : moments) {
        SCOPED_TRACE(std::string(step.name) + ", " + change.name + ", " + moment.name);
        Inputs in(step.merge);
        const std::set<std::string> before = folder_entries(in.dir.path());
        const std::filesystem::path book = in.paths.front();
        auto saved = run_and_save(step.steps, in.paths, in.output,
                                  moment.trigger(std::filesystem::file_size(book)),
                                  [&] { change.apply(book); });
        ASSERT_FALSE(saved.has_value());
        const std::string message = saved.error().render();
        EXPECT_NE(message.find(book.string() + " was changed while it was in use"),
                  std::string::npos)
            << message;
        EXPECT_EQ(folder_entries(in.dir.path()), before);
      }
    }
  }
}

}  // namespace
}  // namespace cli
