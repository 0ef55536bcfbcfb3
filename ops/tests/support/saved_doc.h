#pragma once
// Saving a step's result where the outside tools can read it, and the
// documents the step tests start from.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cos/store/document_source.h"
#include "documents/input_doc.h"
#include "support/labelled_book.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// A labelled book in memory, named `name`, with its manifest.
inline InputDoc book_doc(std::uint64_t pages, const std::string& name = "book.pdf",
                         const std::string& extra = "/MediaBox [0 0 300 500]",
                         const std::string& count = "", std::uint64_t first = 0) {
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(labelled_book(pages, extra, count, first)),
      name);
  EXPECT_TRUE(doc.has_value());
  auto input = make_input_doc(std::move(*doc));
  EXPECT_TRUE(input.has_value()) << input.error().render();
  return std::move(*input);
}

// The same bytes with an /Encrypt entry in the trailer.
inline InputDoc encrypted_doc(std::uint64_t pages) {
  auto doc = corvel::cos::Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(
          with_encrypt(labelled_book(pages, "/MediaBox [0 0 300 500]"))),
      "locked.pdf");
  EXPECT_TRUE(doc.has_value());
  return InputDoc{std::move(*doc), {}};
}

// Saves the document under `dir` and checks it with qpdf --check.
inline std::filesystem::path save_checked(InputDoc& input, const std::filesystem::path& dir,
                                          const std::string& name) {
  const std::filesystem::path path = dir / name;
  // Saving never writes over a file; a table test reuses its one name.
  std::filesystem::remove(path);
  auto saved = input.doc.save_as("\n", path);
  EXPECT_TRUE(saved.has_value()) << saved.error().render();
  const auto check = corvel::testing::qpdf_check(path);
  EXPECT_EQ(check.status, 0) << check.output;
  return path;
}

}  // namespace ops::testing
