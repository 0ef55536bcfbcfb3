/*
 * Checks the length and alphabet of random names, the even choice of a character from a 32-bit
 * number, and that names drawn by separate threads or objects differ.
 */
#include "system/random_name.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace cli {
namespace {

TEST(RandomName, LengthAndAlphabet) {
  RandomName name;
  EXPECT_EQ(name(0), "");
  for (int i = 0; i < 100; ++i) {
    std::string text = name(10);
    ASSERT_EQ(text.size(), 10u);
    for (char c : text) EXPECT_NE(kRandomNameAlphabet.find(c), std::string_view::npos) << text;
  }
}

TEST(RandomName, RejectsTheUnevenTopOfTheRange) {
  // 2^32 = 36 * 119304647 + 4: the four largest numbers would favour 'a'..'d'.
  const std::uint32_t drawn[] = {0xFFFFFFFFu, 0xFFFFFFFCu, 0xFFFFFFFBu};
  std::size_t next = 0;
  // The first two numbers lie in the uneven top and are drawn again. 0xFFFFFFFB = 36 * 119304647 -
  // 1 is the largest one accepted and gives index 35, the last character.
  char c = pick_alphabet_char([&] { return drawn[next++]; });
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(c, kRandomNameAlphabet[0xFFFFFFFBu % 36]);
  next = 0;
  const std::uint32_t low[] = {35};
  EXPECT_EQ(pick_alphabet_char([&] { return low[next++]; }), '9');
}

TEST(RandomName, ThreadsDrawIndependentSequences) {
  std::string a;
  std::string b;
  std::thread first([&] { a = RandomName()(32); });
  std::thread second([&] { b = RandomName()(32); });
  first.join();
  second.join();
  EXPECT_NE(a, b);
  EXPECT_NE(RandomName()(32), RandomName()(32));
}

}  // namespace
}  // namespace cli
