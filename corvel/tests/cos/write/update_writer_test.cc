/*
 * Checks that UpdateWriter holds back small writes, sends everything out in order, counts its
 * position from a given start and returns the output's errors.
 */
#include "cos/write/update_writer.h"

#include <gtest/gtest.h>

#include "support/save_fakes.h"

namespace corvel::cos {
namespace {

TEST(UpdateWriter, CountsPositionWithoutFlushingAndKeepsOrder) {
  std::string out;
  StringSink sink(out);
  UpdateWriter writer(sink, 100, 8);
  ASSERT_TRUE(writer.write("abc").has_value());
  EXPECT_EQ(writer.position(), 103u);
  EXPECT_EQ(out, "") << "small writes wait in the buffer";
  // Three waiting bytes and these five make exactly 8, the size given to the constructor.
  ASSERT_TRUE(writer.write("defgh").has_value());
  ASSERT_TRUE(writer.write(std::string(20, 'z')).has_value());  // large: passes the buffer
  ASSERT_TRUE(writer.write("!").has_value());
  ASSERT_TRUE(writer.flush().has_value());
  EXPECT_EQ(out, "abcdefgh" + std::string(20, 'z') + "!");
  EXPECT_EQ(writer.position(), 100u + out.size());
}

TEST(UpdateWriter, PassesOutputErrorsOn) {
  testing::FailingSink sink(5);
  UpdateWriter writer(sink, 0, 4);
  ASSERT_TRUE(writer.write("abc").has_value());
  EXPECT_FALSE(writer.write("defghijk").has_value());
  // The sink takes five bytes before it fails: the three that were waiting, then "de" of the large
  // write.
  EXPECT_EQ(sink.taken(), "abcde");
}

}  // namespace
}  // namespace corvel::cos
