#include "imposition/calendar.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/crop.h"
#include "geometry/page_loop.h"
#include "imposition/impose.h"
#include "imposition/impose_refusal.h"
#include "page_list/shuffle.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "selection/page_range_language.h"

namespace ops {
namespace {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;

// Every page turned by 270; with the back cover turned, the last by 90.
constexpr const char* kHalfSheetOrder = "all<";
constexpr const char* kHalfSheetBackCoverOrder = "1- last.2<,last>";
// The cover's two halves open and close the list; every month shows twice,
// once for each half.
constexpr const char* kFullSheetOrder =
    "(1, 2*2, 2*3, 2*4, 2*5, 2*6, 2*7, 2*8, 2*9, 2*10, 2*11, 2*12, 2*13, 2*14, 1)<";

// The margin of half-sheet calendars, a fifth of an inch.
constexpr double kHalfSheetMargin = 14.4;

ImposeValues calendar_values(const CalendarValues& values) {
  ImposeValues v = values.impose;
  std::swap(v.paper_width, v.paper_height);
  v.columns = 2;
  v.rows = 1;
  v.layout = ImposeLayout::Saddle;
  if (values.input_layout == InputLayout::HalfSheet) {
    v.left_margin = kHalfSheetMargin;
    v.top_margin = kHalfSheetMargin;
  } else {
    v.left_margin = 0;
    v.top_margin = 0;
    v.vertical_gutter_width = 0;
    v.center = true;
  }
  return v;
}

// Odd entries keep the right half of the page, even entries the left,
// each page halved at its own width as it is shown: pages of another size
// than the first keep their whole halves.
Result<InputDoc> split_halves(InputDoc input) {
  auto right_halves = crop_pages_by(std::move(input), "odd", [](double width, double) {
    return CropSides{0, width * 0.5, 0, 0};
  });
  if (!right_halves) return right_halves;
  return crop_pages_by(std::move(*right_halves), "even", [](double width, double) {
    return CropSides{0, 0, 0, width * 0.5};
  });
}

// The page of the calendar's input that page `arranged` of the document
// arranged by `specs` shows; none for a blank page the arrangement adds.
std::optional<std::uint64_t> input_page(const std::vector<PageSpec>& specs,
                                        std::uint64_t arranged) {
  if (arranged >= specs.size()) return std::nullopt;
  const PageSpec& spec = specs[static_cast<std::size_t>(arranged)];
  if (spec.is_blank()) return std::nullopt;
  return static_cast<std::uint64_t>(spec.page);
}

}  // namespace

Result<InputDoc> make_calendar(InputDoc input, const CalendarValues& values,
                               const ProgressFn& progress, OversizePages* oversize) {
  auto counted = range_page_total(input.doc);
  if (!counted) return std::move(counted).error();
  if (*counted == 0) return invalid_input("The calendar has no pages");
  const bool full = values.input_layout == InputLayout::FullSheet;
  if (full && *counted > kMaxFullSheetPages) {
    return invalid_input("fullSheet calendars take at most 14 pages; found " +
                         std::to_string(*counted));
  }
  const char* order = full                       ? kFullSheetOrder
                      : values.rotate_back_cover ? kHalfSheetBackCoverOrder
                                                 : kHalfSheetOrder;
  auto arranged = shuffle_pages(std::move(input), order);
  if (!arranged) return arranged;
  if (full) {
    arranged = split_halves(std::move(*arranged));
    if (!arranged) return arranged;
  }
  std::vector<InputDoc> one;
  one.push_back(std::move(*arranged));
  // The pages are placed as arranged; the user knows them as given.
  std::vector<PageSpec> specs;
  if (oversize != nullptr) {
    auto parsed = parse_page_range(order, *counted);
    if (parsed) specs = std::move(*parsed);
    oversize->set_input_pages(
        [&specs](std::uint64_t placed) { return input_page(specs, placed); });
  }
  auto imposed = impose(std::move(one), calendar_values(values), progress, oversize);
  if (oversize != nullptr) oversize->set_input_pages({});
  if (!imposed) return imposed;
  for (ManifestPage& page : imposed->manifest) page.merge_cut_blocks();
  return imposed;
}

}  // namespace ops
