#include "imposition/mark_clearance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ops {
namespace {

using corvel::pdf::Rectangle;

// A mark this close to a block's edge, or closer, lies on the edge (the
// cut line it continues), not inside: marks are placed in single
// precision, blocks in double.
constexpr double kOnEdge = 1e-3;

// Buckets on each side at most, and the buckets a block may cover before
// it is kept apart.
constexpr std::uint64_t kMaxSide = 1024;
constexpr std::uint64_t kWideBuckets = 16;

// Whether the insides of `block` and `area` meet; `area` may be a line.
bool reaches_inside(const Rectangle& block, const Rectangle& area) {
  return block.x0 + kOnEdge < area.x1 && area.x0 < block.x1 - kOnEdge &&
         block.y0 + kOnEdge < area.y1 && area.y0 < block.y1 - kOnEdge;
}

// A line is only as thick as nothing: it meets a block's inside where it
// runs strictly inside it across.
bool crosses_inside(const Rectangle& block, bool along_x, double level, double lo, double hi) {
  const double across0 = along_x ? block.y0 : block.x0;
  const double across1 = along_x ? block.y1 : block.x1;
  const double along0 = along_x ? block.x0 : block.y0;
  const double along1 = along_x ? block.x1 : block.y1;
  return across0 + kOnEdge < level && level < across1 - kOnEdge && along0 + kOnEdge < hi &&
         lo < along1 - kOnEdge;
}

std::uint64_t bucket_of(double v, double start, double step, std::uint64_t count) {
  if (!(step > 0)) return 0;
  const double at = std::floor((v - start) / step);
  if (!(at > 0)) return 0;
  if (at >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::uint64_t>(at);
}

}  // namespace

MarkClearance::MarkClearance(std::vector<Rectangle> blocks) : blocks_(std::move(blocks)) {
  if (blocks_.size() > std::numeric_limits<std::uint32_t>::max()) {
    blocks_.resize(std::numeric_limits<std::uint32_t>::max());
  }
  // Blocks that no coordinate can meet are left out.
  std::erase_if(blocks_, [](const Rectangle& b) {
    return !(std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
             std::isfinite(b.y1)) ||
           b.is_inverted();
  });
  if (blocks_.empty()) return;
  bounds_ = blocks_.front();
  for (const Rectangle& b : blocks_) bounds_ = bounds_.union_with(b);
  const auto side =
      static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(blocks_.size()))));
  columns_ = std::clamp<std::uint64_t>(side, 1, kMaxSide);
  rows_ = columns_;

  // Counted first, then filled: every bucket's blocks lie together.
  std::vector<std::uint64_t> counts(columns_ * rows_ + 1, 0);
  const auto each_bucket = [this](const Rectangle& b, auto&& visit) {
    const std::uint64_t c0 = column_of(b.x0);
    const std::uint64_t c1 = column_of(b.x1);
    const std::uint64_t r0 = row_of(b.y0);
    const std::uint64_t r1 = row_of(b.y1);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kWideBuckets) return false;
    for (std::uint64_t r = r0; r <= r1; ++r) {
      for (std::uint64_t c = c0; c <= c1; ++c) visit(r * columns_ + c);
    }
    return true;
  };
  std::vector<bool> wide(blocks_.size(), false);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    wide[i] = !each_bucket(blocks_[i], [&counts](std::uint64_t b) { ++counts[b + 1]; });
    if (wide[i]) wide_.push_back(static_cast<std::uint32_t>(i));
  }
  for (std::size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
  bucket_starts_ = counts;
  bucket_blocks_.resize(counts.back());
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (wide[i]) continue;
    each_bucket(blocks_[i], [&](std::uint64_t b) {
      bucket_blocks_[counts[b]++] = static_cast<std::uint32_t>(i);
    });
  }
}

std::uint64_t MarkClearance::column_of(double x) const {
  return bucket_of(x, bounds_.x0, bounds_.width() / static_cast<double>(columns_), columns_);
}

std::uint64_t MarkClearance::row_of(double y) const {
  return bucket_of(y, bounds_.y0, bounds_.height() / static_cast<double>(rows_), rows_);
}

template <typename Visit>
bool MarkClearance::any_near(const Rectangle& area, Visit&& visit) const {
  if (blocks_.empty() || !reaches_inside(bounds_, area)) return false;
  for (std::uint32_t i : wide_) {
    if (visit(blocks_[i])) return true;
  }
  const std::uint64_t c0 = column_of(area.x0);
  const std::uint64_t c1 = column_of(area.x1);
  for (std::uint64_t r = row_of(area.y0); r <= row_of(area.y1); ++r) {
    for (std::uint64_t c = c0; c <= c1; ++c) {
      const std::uint64_t b = r * columns_ + c;
      for (std::uint64_t k = bucket_starts_[b]; k < bucket_starts_[b + 1]; ++k) {
        if (visit(blocks_[bucket_blocks_[k]])) return true;
      }
    }
  }
  return false;
}

std::vector<std::pair<float, float>> MarkClearance::clear_parts(bool along_x, float level,
                                                                float from, float to) const {
  const double lo = std::min(from, to);
  const double hi = std::max(from, to);
  const Rectangle line =
      along_x ? Rectangle{lo, level, hi, level} : Rectangle{level, lo, level, hi};
  // The stretches of the line that blocks cover (a block met in two
  // buckets twice, which changes nothing).
  std::vector<std::pair<double, double>> covered;
  any_near(line, [&](const Rectangle& b) {
    if (crosses_inside(b, along_x, level, lo, hi)) {
      covered.emplace_back(along_x ? b.x0 : b.y0, along_x ? b.x1 : b.y1);
    }
    return false;
  });
  if (covered.empty()) return {{from, to}};
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<float, float>> parts;
  double start = lo;
  const auto keep = [&parts](double a, double b) {
    if (b - a > kOnEdge) parts.emplace_back(static_cast<float>(a), static_cast<float>(b));
  };
  for (const auto& [a, b] : covered) {
    if (a > start) keep(start, std::min(a, hi));
    start = std::max(start, b);
    if (start >= hi) break;
  }
  if (start < hi) keep(start, hi);
  if (from > to) {
    std::reverse(parts.begin(), parts.end());
    for (auto& [a, b] : parts) std::swap(a, b);
  }
  return parts;
}

bool MarkClearance::meets_block(const Rectangle& area) const {
  return any_near(area, [&area](const Rectangle& b) { return reaches_inside(b, area); });
}

}  // namespace ops
