#pragma once
// Fresh names for resources and temporary files: random texts over small
// letters and digits, drawn from a generator of the calling thread that the
// operating system's random source seeds.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kRandomNameAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

class RandomName {
 public:
  // Binds to the generator of the thread that makes it; use it on that thread
  // only, and make a new one on every worker thread.
  RandomName();

  std::string operator()(std::size_t length) const;

 private:
  std::mt19937* generator_;
};

// Maps a stream of 32-bit numbers onto the alphabet with equal chance: numbers
// from the incomplete last round of 36 are rejected. `next` yields numbers.
template <class Next>
char pick_alphabet_char(Next&& next) {
  constexpr std::uint64_t kSpan = std::uint64_t{1} << 32;
  constexpr std::uint64_t kLimit = kSpan - kSpan % kRandomNameAlphabet.size();
  while (true) {
    const std::uint64_t value = static_cast<std::uint32_t>(next());
    if (value < kLimit) return kRandomNameAlphabet[value % kRandomNameAlphabet.size()];
  }
}

}  // namespace cli
