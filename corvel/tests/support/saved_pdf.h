#pragma once
// Documents of the page-model tests saved for the outside readers, and
// stream data read back decoded (compressed bytes are never compared).

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cos/document/document.h"
#include "support/page_tree_file.h"
#include "support/tool_oracle.h"

namespace corvel::testing {

// Saves the document as `name`.pdf in the test's folder `folder` and
// returns the path; qpdf --check must find nothing wrong.
inline std::filesystem::path save_checked(cos::Document doc, const std::string& folder,
                                          const std::string& name) {
  auto bytes = cos::Document::serialize(std::move(doc));
  EXPECT_TRUE(bytes.has_value()) << bytes.error().render();
  const auto path = fresh_dir(folder) / (name + ".pdf");
  write_file(path, bytes ? *bytes : std::string());
  const auto check = qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
  return path;
}

// A stream's data through all its filters.
inline std::string decoded(const cos::Document& doc, const cos::Stream& stream) {
  std::string out;
  auto done = doc.with_decoded_stream("test", stream, [&out](std::string_view piece) {
    out.append(piece);
    return ok();
  });
  return done ? out : done.error().render();
}

// The decoded data of the stream object `id`, "not a stream" otherwise.
inline std::string decoded(const cos::Document& doc, cos::Id id) {
  auto object = doc.get_object(id);
  if (!object || object->as_stream() == nullptr) return "not a stream";
  return decoded(doc, *object->as_stream());
}

}  // namespace corvel::testing
