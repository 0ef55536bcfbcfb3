#pragma once
// Progress of a long step: the page being turned into a form, or the press
// sheet being begun. The front end discards every event; no output depends
// on them.

#include <cstdint>
#include <functional>

namespace ops {

struct StepProgress {
  enum class Kind : std::uint8_t { Page, Sheet };
  Kind kind = Kind::Page;
  std::uint32_t value = 0;

  // The 0-based index of the page being imported.
  static StepProgress page(std::uint32_t index) { return {Kind::Page, index}; }
  // The number of the sheet face being begun.
  static StepProgress sheet(std::uint32_t number) { return {Kind::Sheet, number}; }
  bool operator==(const StepProgress&) const = default;
};

using ProgressFn = std::function<void(StepProgress)>;

}  // namespace ops
