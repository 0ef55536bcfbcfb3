// Sticker nesting: generated shapes (rectangle, L, circle, random polygon)
// rasterised to PNG and nested one sheet per shape (fill-sheet), with one
// worker thread and with every core. Counters per run:
//   density      placed sticker area / usable sheet area
//   grid_density the same for a plain step-and-repeat of the shape's
//                bounding box (upright or turned, whichever holds more)
// Nesting should never fall below the grid, and the all-core run should be
// close to cores-times faster than the one-thread run (ten candidates a
// sheet run side by side).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "nesting/nest_stickers.h"
#include "nesting/worker_pool.h"
#include "support/sticker_png.h"

namespace {

using Drawing = std::vector<std::string>;

Drawing blank(int w, int h) {
  return Drawing(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
}

Drawing rectangle() {
  Drawing d = blank(70, 40);
  for (auto& r : d) r.assign(r.size(), '#');
  return d;
}

Drawing l_shape() {
  Drawing d = blank(80, 80);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (x < 25 || y >= 55) d[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
  }
  return d;
}

Drawing circle() {
  Drawing d = blank(70, 70);
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 70; ++x) {
      if (std::hypot(x - 34.5, y - 34.5) <= 35)
        d[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
  }
  return d;
}

// A star-shaped polygon of random radii around the centre.
Drawing polygon() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> radius(20, 45);
  constexpr int kCorners = 9;
  std::vector<double> radii;
  for (int i = 0; i < kCorners; ++i) radii.push_back(radius(rng));
  Drawing d = blank(90, 90);
  for (int y = 0; y < 90; ++y) {
    for (int x = 0; x < 90; ++x) {
      const double dx = x - 44.5;
      const double dy = y - 44.5;
      const double a = std::atan2(dy, dx) / (2 * M_PI) * kCorners;
      const double t = a - std::floor(a);
      const auto i = static_cast<std::size_t>(
          (static_cast<int>(std::floor(a)) % kCorners + kCorners) % kCorners);
      const double r = radii[i] * (1 - t) + radii[(i + 1) % kCorners] * t;
      if (std::hypot(dx, dy) <= r)
        d[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
  }
  return d;
}

const std::vector<Drawing>& drawings() {
  static const std::vector<Drawing> all{rectangle(), l_shape(), circle(), polygon()};
  return all;
}

ops::NestValues sheet() {
  ops::NestValues v;
  v.paper_width = 612;
  v.paper_height = 792;
  v.pixels_per_point = 800.0 / 612;
  v.padding = 2;
  return v;
}

double grid_density(const ops::StickerOutline& o, double columns, double rows, double pad) {
  const double w = static_cast<double>(o.width()) + pad;
  const double h = static_cast<double>(o.height) + pad;
  const double upright = std::floor((columns + pad) / w) * std::floor((rows + pad) / h);
  const double turned = std::floor((columns + pad) / h) * std::floor((rows + pad) / w);
  return std::max(upright, turned) * o.area / (columns * rows);
}

void BM_NestOneSheet(benchmark::State& state) {
  const Drawing& d = drawings()[static_cast<std::size_t>(state.range(0))];
  std::vector<std::string_view> rows(d.begin(), d.end());
  ops::StickerShapes shapes;
  if (!ops::add_sticker_png(shapes, 0, 0, ops::test::sticker_png(rows))) {
    state.SkipWithError("PNG");
    return;
  }
  shapes.finish();
  const std::size_t threads = state.range(1) == 0 ? 1 : ops::worker_threads();
  const ops::NestValues values = sheet();
  const ops::NestFrame frame = ops::nest_frame(values, false);
  double density = 0;
  for (auto _ : state) {
    auto nests = ops::nest_sheets(shapes, values, threads);
    if (!nests || nests->size() != 1) {
      state.SkipWithError("nesting failed");
      return;
    }
    density = static_cast<double>((*nests)[0].placed_area) /
              (static_cast<double>(frame.columns) * static_cast<double>(frame.ceiling));
  }
  const ops::StickerOutline& upright = shapes.outlines[shapes.variants[0].outline_id];
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["density"] = density;
  state.counters["grid_density"] = grid_density(upright, static_cast<double>(frame.columns),
                                                static_cast<double>(frame.ceiling), frame.padding);
}
BENCHMARK(BM_NestOneSheet)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"shape", "all_cores"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
