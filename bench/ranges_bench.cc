// Page-range reading: texts of 1 and 4 MB, and lists of ten million entries.
#include <benchmark/benchmark.h>

#include <string>

#include "selection/page_range_language.h"

namespace {

// About `megabytes` of ranges, brackets, repetitions and modifiers.
std::string long_text(std::int64_t megabytes) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(megabytes) * 1'000'000)
    text += "1-3>, [x, 2] even, 2*(5-7 odd), last.2^ ";
  return text;
}

// Time per byte stays the same from one to four megabytes: reading is linear.
void BM_ParseText(benchmark::State& state) {
  const std::string text = long_text(state.range(0));
  for (auto _ : state) {
    auto specs = ops::parse_page_range(text, 2000);
    benchmark::DoNotOptimize(specs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseText)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Ten million entries, built by the group expansion and by a repetition.
void BM_ExpandTenMillion(benchmark::State& state) {
  const char* text = state.range(0) == 0 ? "group 2000: 2000-1" : "5000*all";
  const std::uint32_t pages = state.range(0) == 0 ? 10'000'000 : 2000;
  for (auto _ : state) {
    auto specs = ops::parse_page_range(text, pages);
    benchmark::DoNotOptimize(specs);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000'000);
}
BENCHMARK(BM_ExpandTenMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
