/*
 * Checks the numbers of a step against the range a page can hold and reports the first one outside
 * it as an invalid-input error. A visit over the step's variant picks the overload for its record,
 * which feeds keys and values through one chained collector. The collector holds a single optional
 * message: once it is set, later checks in the chain leave it alone, so the order of the calls
 * decides which key the user sees. Checking a list repeats this per step and stops at the first
 * that fails.
 */
#include "steps/step_value_limits.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "cos/objects/readable_number.h"

namespace ops {
namespace {

// Shortest digits that read back: "1e+30", "1.8e+19", "2147483648".
std::string shown(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // The shortest form of a double takes at most 24 characters, so 64 hold any value and "?" is
  // only a fallback.
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}

// Collects the first value out of range, in the order the keys are checked.
class ValueCheck {
 public:
  // A length, margin or shift: within ±2147483647.
  ValueCheck& length(std::string_view key, double value) {
    // Testing fault_ first keeps the earliest message; without it a later bad key would overwrite
    // the one reported.
    if (!fault_ && !corvel::cos::is_readable_number(value)) {
      fault_ = std::string(key) + " " + shown(value) +
               " is out of range: a page takes no number beyond ±2147483647";
    }
    return *this;
  }
  // A paper size: also not negative.
  ValueCheck& paper(std::string_view key, double value) {
    // The sign is tested before the range, so -3e9 is reported as negative, not as too large. Zero
    // passes. When this sets the fault, the call to length below changes nothing.
    if (!fault_ && value < 0) {
      fault_ =
          std::string(key) + " " + shown(value) + " is out of range: a paper size is not negative";
    }
    return length(key, value);
  }
  // A sum the step writes as one number (paper plus bleeds).
  ValueCheck& sum(std::string_view keys, double value) {
    // Parts can each fit while their sum does not: a width of 2147483000 with bleeds of 1000 gives
    // 2147485000, which is refused here.
    if (!fault_ && !corvel::cos::is_readable_number(value)) {
      fault_ = std::string(keys) + " is " + shown(value) +
               ", out of range: a page takes no number beyond ±2147483647";
    }
    return *this;
  }
  ValueCheck& crop_marks(const CropMarkValues& v) {
    return length("lineLength", v.line_length)
        .length("lineThickness", v.line_thickness)
        .length("lineDistance", v.line_distance);
  }
  ValueCheck& bleeds(const BleedValues& v) {
    return length("fixedBleedLeft", v.fixed_bleed_left).length("fixedBleedTop", v.fixed_bleed_top);
  }
  // Shared by the impose and calendar records, so a key added here is checked for both.
  ValueCheck& impose(const ImposeValues& v) {
    return paper("paperWidth", v.paper_width)
        .paper("paperHeight", v.paper_height)
        .length("leftMargin", v.left_margin)
        .length("topMargin", v.top_margin)
        .length("verticalGutterWidth", v.vertical_gutter_width)
        .length("horizontalGutterWidth", v.horizontal_gutter_width)
        .length("pageCreep", v.page_creep)
        .crop_marks(v.crop_marks)
        .bleeds(v.bleeds);
  }

  corvel::Result<void> result() const {
    if (!fault_) return corvel::ok();
    return corvel::Error::io(corvel::ErrorKind::InvalidInput, *fault_);
  }

 private:
  // Empty while every value so far is in range. Nothing clears it, so one ValueCheck serves one
  // step.
  std::optional<std::string> fault_;
};

// The sums come after their parts, so a paper size or bleed that is itself out of range is named
// by its own key.
void check_record(ValueCheck& c, const ResizeValues& v) {
  c.paper("paperWidth", v.paper_width)
      .paper("paperHeight", v.paper_height)
      .length("bleeds", v.bleeds)
      .sum("paperWidth plus twice the bleeds", v.paper_width + 2 * v.bleeds)
      .sum("paperHeight plus twice the bleeds", v.paper_height + 2 * v.bleeds);
}

void check_record(ValueCheck& c, const ImposeValues& v) { c.impose(v); }

void check_record(ValueCheck& c, const CalendarValues& v) { c.impose(v.impose); }

void check_record(ValueCheck& c, const NupBookValues& v) {
  c.length("bindingGutterWidth", v.binding_gutter_width)
      .length("bindingGutterCreep", v.binding_gutter_creep)
      .length("otherGutterWidth", v.other_gutter_width)
      .length("otherGutterCreep", v.other_gutter_creep)
      .length("leftMargin", v.left_margin)
      .length("topMargin", v.top_margin)
      .crop_marks(v.crop_marks)
      .bleeds(v.bleeds);
}

// Each amount is checked alone, and negative ones pass because they move the crop box outwards. A
// right of -2147483600 passes here, though on a page 612 wide it puts the edge at 2147484212;
// crop_pages refuses that once it knows the page.
void check_record(ValueCheck& c, const CropValues& v) {
  c.length("top", v.top).length("left", v.left).length("bottom", v.bottom).length("right", v.right);
}

void check_record(ValueCheck& c, const NudgeValues& v) {
  for (const Nudge& nudge : v.nudges) {
    // Actions other than a translation give null here and are passed over. The message names only
    // "x" or "y", not which nudge of the list held it.
    if (const auto* shift = std::get_if<NudgeTranslate>(&nudge.action)) {
      c.length("x", shift->x).length("y", shift->y);
    }
  }
}

void check_record(ValueCheck& c, const OverlayValues& v) {
  c.length("leftPadding", v.left_padding).length("topPadding", v.top_padding);
}

void check_record(ValueCheck& c, const HeaderFooterValues& v) {
  c.length("fontSizeInPoints", v.font_size_in_points).length("margins", v.margins);
}

void check_record(ValueCheck& c, const ColorBarValues& v) {
  c.length("width", v.width)
      .length("longMargin", v.long_margin)
      .length("shortMargin", v.short_margin);
}

void check_record(ValueCheck& c, const CutterMarksValues& v) {
  c.length("size", v.size)
      .length("margin", v.margin)
      .length("spacing", v.spacing)
      .length("keyMarkDistance", v.key_mark_distance);
}

// The roll width follows the paper rule, so it may be zero but not negative; margins and padding
// may be either sign.
void check_record(ValueCheck& c, const NestValues& v) {
  c.paper("paperWidth", v.paper_width)
      .paper("paperHeight", v.paper_height)
      .paper("rollWidth", v.roll_width)
      .length("leftMargin", v.left_margin)
      .length("topMargin", v.top_margin)
      .length("rightMargin", v.right_margin)
      .length("bottomMargin", v.bottom_margin)
      .length("padding", v.padding);
}

// Records whose numbers need no range of their own: Rotate turns by any
// angle; the page-list steps and the rest write no number of their own
// into pages.
void check_record(ValueCheck&, const RotateValues&) {}
void check_record(ValueCheck&, const ShuffleValues&) {}
void check_record(ValueCheck&, const FlipValues&) {}
void check_record(ValueCheck&, const SplitValues&) {}
void check_record(ValueCheck&, const InsertPagesValues&) {}
void check_record(ValueCheck&, const ToggleLayersValues&) {}
void check_record(ValueCheck&, const NoValues&) {}

// A record without its own check_record does not compile: a new kind's
// numbers are checked, or said above to need no check, never skipped.
template <class R>
void check_record(ValueCheck&, const R&) = delete;

}  // namespace

corvel::Result<void> check_step_values(const OpValues& step) {
  ValueCheck check;
  // The lambda is compiled for every alternative of params. On an equal match a plain overload
  // wins over the deleted template, so the template is chosen, and the build stops, only for a
  // record that has no overload.
  std::visit([&check](const auto& record) { check_record(check, record); }, step.params);
  return check.result();
}

// An empty list passes.
corvel::Result<void> check_steps_values(std::span<const OpValues> steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto checked = check_step_values(steps[i]);
    if (checked) continue;
    // The key's message is wrapped in a new error of the same kind: a fault at i = 1 reads "step 2
    // (", the kind name, "): " and then the message.
    return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                             "step " + std::to_string(i + 1) + " (" +
                                 std::string(steps[i].kind_name()) +
                                 "): " + checked.error().render());
  }
  return corvel::ok();
}

}  // namespace ops
