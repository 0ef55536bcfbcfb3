#pragma once
// Nesting depth of an object, for fuzz targets: containers nested past the
// parser's bound cannot be read back as such, so their round trips are not
// compared.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "cos/objects/object.h"

namespace corvel::fuzz {

// Without recursion: fuzz inputs nest as deep as they like.
inline std::size_t depth_of(const cos::Object& root) {
  std::size_t max_depth = 0;
  std::vector<std::pair<const cos::Object*, std::size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [o, d] = stack.back();
    stack.pop_back();
    max_depth = std::max(max_depth, d);
    if (const auto* a = o->as_array()) {
      for (const cos::Object& child : *a) stack.push_back({&child, d + 1});
    } else if (const auto* dict = o->as_dictionary()) {
      for (const auto& entry : *dict) stack.push_back({&entry.second, d + 1});
    } else if (const auto* stream = o->as_stream()) {
      for (const auto& entry : stream->dictionary) stack.push_back({&entry.second, d + 1});
    }
  }
  return max_depth;
}

}  // namespace corvel::fuzz
