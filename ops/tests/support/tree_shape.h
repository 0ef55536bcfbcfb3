#pragma once
// The shape of a saved file's page tree as the program reads it back: the
// levels of its longest path (the page included), the most kids of a node
// and the pages found.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "cos/document/document.h"
#include "pdf/pages/page_walk.h"

namespace ops::testing {

struct TreeShape {
  std::size_t levels = 0;
  std::size_t most_kids = 0;
  std::uint64_t pages = 0;
};

inline TreeShape read_tree_shape(const std::filesystem::path& path) {
  TreeShape shape;
  auto doc = corvel::cos::Document::open(path);
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  if (!doc) return shape;
  auto walked = corvel::pdf::visit_all_pages(
      *doc,
      [&](corvel::cos::Document&, std::uint64_t, corvel::cos::Id,
          const corvel::pdf::AncestorStack& stack) -> corvel::Result<void> {
        ++shape.pages;
        shape.levels = std::max(shape.levels, stack.size());
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
          const corvel::cos::Object* kids = stack[i].get("Kids");
          if (kids != nullptr && kids->as_array() != nullptr) {
            shape.most_kids = std::max(shape.most_kids, kids->as_array()->size());
          }
        }
        return corvel::ok();
      });
  EXPECT_TRUE(walked.has_value()) << walked.error().render();
  return shape;
}

}  // namespace ops::testing
