// A stream's decoded data reached through chains of references: a chain
// that ends at a stream is followed, one that never ends is refused.

#include "pdf/copy/copy_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "support/child_deadline.h"
#include "support/pdf_builder.h"
#include "support/small_document.h"

namespace corvel::pdf {
namespace {

// Objects: 1 = a stream "A", 2 = 1 0 R, 3 = 2 0 R, 5 = 5 0 R (a loop),
// 6 = 7 0 R and 7 = 6 0 R (a cycle of two), 8 = [1 0 R].
cos::Document chains_document() {
  cos::testing::PdfBuilder b;
  b.stream(1, "", "A");
  b.object(2, "1 0 R");
  b.object(3, "2 0 R");
  b.object(5, "5 0 R");
  b.object(6, "7 0 R");
  b.object(7, "6 0 R");
  b.object(8, "[1 0 R]");
  return cos::testing::opened(b, "");
}

TEST(CopyStream, ReferenceChains) {
  struct Case {
    std::uint32_t number;
    std::string copied;  // the data, or the error
  };
  for (const Case& c : {Case{1, "A"}, Case{3, "A"}, Case{5, "reference chain longer than 64 at 5 0 R"},
                        Case{6, "reference chain longer than 64 at 6 0 R"},
                        Case{8, "invalid data"}}) {
    SCOPED_TRACE(c.number);
    // Without a limit the loops would never end: the child is given up
    // after the deadline and the test fails instead of hanging.
    const std::optional<std::string> copied = testing::run_in_child([&] {
      const cos::Document doc = chains_document();
      std::string out;
      StringSink sink(out);
      auto done = copy_stream(doc, cos::Object(cos::Id{c.number, 0}), sink);
      return done ? out : done.error().render();
    });
    ASSERT_TRUE(copied.has_value()) << "copy_stream did not end";
    EXPECT_EQ(*copied, c.copied);
  }
}

}  // namespace
}  // namespace corvel::pdf
