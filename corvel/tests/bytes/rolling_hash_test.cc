/*
 * Checks that the rolling hash depends only on the bytes absorbed, that reading a digest does not
 * disturb it, and that the passthrough hashes what is written through it even when the inner sink
 * fails.
 */
#include "bytes/rolling_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "support/save_fakes.h"

namespace corvel {
namespace {

TEST(RollingHash, DependsOnBytesNotOnHowTheyWereCut) {
  const std::string text = "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  RollingHash whole;
  whole.absorb(text);
  // Sizes on both sides of the eight-byte block, so pieces end within, at and past its edge; the
  // 45 bytes of text also leave a shorter last piece for 7 and 8.
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u}) {
    SCOPED_TRACE(piece);
    RollingHash cut;
    for (std::size_t i = 0; i < text.size(); i += piece) cut.absorb(text.substr(i, piece));
    EXPECT_EQ(cut.finish(), whole.finish());
  }
}

TEST(RollingHash, FinishLeavesStateAndSeparatesInputs) {
  RollingHash a;
  a.absorb("abc");
  const RollingHash::Digest first = a.finish();
  EXPECT_EQ(a.finish(), first);
  a.absorb("d");
  EXPECT_NE(a.finish(), first);

  // A full block of zero bytes still moves the state on.
  RollingHash empty, eight_zeros;
  eight_zeros.absorb(std::string(8, '\0'));
  EXPECT_NE(empty.finish(), eight_zeros.finish());
  EXPECT_EQ(RollingHash().finish(), empty.finish());
}

TEST(HashingPassthrough, HashesWhatPassesAndKeepsItWhenInnerFails) {
  RollingHash hash;
  // Takes four bytes in all: "abc" fits, and the second write fails after "d". The hash must still
  // cover all seven bytes.
  testing::FailingSink inner(4);
  HashingPassthrough pass(hash, inner);
  ASSERT_TRUE(pass.write("abc").has_value());
  Result<void> failed = pass.write("defg");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(inner.taken(), "abcd");
  RollingHash expected;
  expected.absorb("abcdefg");
  EXPECT_EQ(hash.finish(), expected.finish());
}

}  // namespace
}  // namespace corvel
