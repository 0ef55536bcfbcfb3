#include "imposition/registration_color.h"

#include <array>
#include <string_view>

#include "pdf/geometry/content_number.h"

namespace ops {
namespace {

using corvel::Result;
using corvel::cos::Array;
using corvel::cos::Dictionary;
using corvel::cos::Name;
using corvel::cos::Object;

// Tint t becomes gray 1 - t: full tint is full black on a gray device.
constexpr std::string_view kTintTransform = "{ neg 1 add }";

// The circle constant of a quarter arc as a cubic Bezier curve.
constexpr float kCircleConstant = 0.5522848f;

// The numbers separated by blanks, then `op` (which starts with its blank).
Result<void> append_op(std::string& out, std::initializer_list<float> values, std::string_view op) {
  std::array<double, 6> wide{};
  std::size_t n = 0;
  for (float v : values) wide[n++] = v;
  auto written = corvel::pdf::append_content_numbers(std::span<const double>(wide.data(), n), out);
  if (!written) return written;
  out += op;
  return corvel::ok();
}

}  // namespace

Array make_registration_color_space(corvel::cos::Document& doc) {
  Dictionary dict{
      {Name::from_bytes("FunctionType"), Object::number(4)},
      {Name::from_bytes("Domain"), Array{Object::number(0), Object::number(1)}},
      {Name::from_bytes("Range"), Array{Object::number(0), Object::number(1)}},
      {Name::from_bytes("Length"), Object::number(static_cast<double>(kTintTransform.size()))},
  };
  corvel::cos::Stream stream{std::move(dict),
                             corvel::cos::StreamSource::in_memory(std::string(kTintTransform))};
  const corvel::cos::Id function = doc.add_object(Object::from_stream(std::move(stream)));
  return Array{Object::name("Separation"), Object::name("All"), Object::name("DeviceGray"),
               Object(function)};
}

Name insert_unique_resource(Dictionary& dict, const Name& base, Object value) {
  for (const auto& [key, existing] : dict) {
    if (existing.eq(value)) return key;
  }
  if (!dict.contains(base.as_bytes())) {
    dict.insert(base, std::move(value));
    return base;
  }
  // Each candidate is tried once and the dictionary is finite, so a free
  // name turns up within size() + 2 candidates.
  for (std::size_t n = 2;; ++n) {
    std::string candidate(base.as_bytes());
    candidate += std::to_string(n);
    if (dict.contains(candidate)) continue;
    Name name = Name::from_bytes(candidate);
    dict.insert(name, std::move(value));
    return name;
  }
}

Result<void> draw_registration_target(std::string& out, float x, float y, float s) {
  const float r = (s + s) / 3.0f;
  const float k = kCircleConstant * r;
  if (auto w = append_op(out, {x, y + s}, " m "); !w) return w;
  if (auto w = append_op(out, {x, y - s}, " l S\n"); !w) return w;
  if (auto w = append_op(out, {x - s, y}, " m "); !w) return w;
  if (auto w = append_op(out, {x + s, y}, " l S\n"); !w) return w;
  if (auto w = append_op(out, {x - r, y}, " m\n"); !w) return w;
  if (auto w = append_op(out, {x - r, y + k, x - k, y + r, x, y + r}, " c\n"); !w) return w;
  if (auto w = append_op(out, {x + k, y + r, x + r, y + k, x + r, y}, " c\n"); !w) return w;
  if (auto w = append_op(out, {x + r, y - k, x + k, y - r, x, y - r}, " c\n"); !w) return w;
  if (auto w = append_op(out, {x - k, y - r, x - r, y - k, x - r, y}, " c\n"); !w) return w;
  out += "S\n";
  return corvel::ok();
}

}  // namespace ops
