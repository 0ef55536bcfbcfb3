#pragma once
// The libraries the program links and their licence texts as the system's
// packages ship them. The texts are read from the package documentation when
// the build is configured (see CMakeLists.txt), never copied by hand.

#include <cstddef>
#include <span>
#include <string_view>

namespace cli {

struct NoticeLibrary {
  std::string_view name;     // e.g. "CLI11"
  std::string_view package;  // the package whose copyright file holds its licence
  std::size_t text_index;    // into notice_texts(); libraries may share one text
};

std::span<const NoticeLibrary> notice_libraries();
std::span<const std::string_view> notice_texts();

}  // namespace cli
