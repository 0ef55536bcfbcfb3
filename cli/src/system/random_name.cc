/*
 * Draws each character of a name from one generator per thread, seeded at the thread's first
 * RandomName and shared by its later ones.
 */
#include "random_name.h"

namespace cli {
namespace {

std::mt19937& thread_generator() {
  thread_local std::mt19937 generator = [] {
    std::random_device source;
    // Eight draws go into the seed, since a single 32-bit one would allow at most 2^32 different
    // sequences.
    std::seed_seq seed{source(), source(), source(), source(),
                       source(), source(), source(), source()};
    return std::mt19937(seed);
  }();
  return generator;
}

}  // namespace

RandomName::RandomName() : generator_(&thread_generator()) {}

std::string RandomName::operator()(std::size_t length) const {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out += pick_alphabet_char(*generator_);
  return out;
}

}  // namespace cli
