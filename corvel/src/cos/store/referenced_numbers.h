#pragma once
// The object numbers a file refers to, kept as far as numbering new objects
// needs them. A reference to an object the file lacks reads as null in
// every reader; an update that gave a new object that number would make the
// reference name the new object (a page tree node as an annotation, a
// content stream as a form). New numbers therefore stay clear of every
// number the file refers to:
//   - a number at most kNearSpan above the first number new objects would
//     take otherwise ("near") is numbered above, as a producer that lost
//     count, or a later tool that numbers from /Size, expects;
//   - one further up ("far": a slip, damage, or bytes that only look like
//     a reference) is stepped around, so that it never pushes the numbers,
//     and with them the /Size that readers size their tables by, up to it.
// Numbers above kHighestNumber are not kept: no saved object takes one.

#include <cstdint>
#include <set>

namespace corvel::cos {

class ReferencedNumbers {
 public:
  // Far enough above a file's own numbers that no producer counted there,
  // and small enough that a /Size raised by this much is no burden to a
  // reader's table.
  static constexpr std::uint64_t kNearSpan = 65536;
  // Far references are stepped around one by one; a file has a handful at
  // most. Past this many (only a hostile file), those above the kept ones
  // are stepped over as one block, up to the highest.
  static constexpr std::size_t kMaxFarNumbers = 4096;
  // Readers read object numbers as signed 32-bit integers with /Size one
  // above: a save never writes a number beyond this one.
  static constexpr std::uint64_t kHighestNumber = 2147483646;

  // `first_new`: the first number new objects would take without this.
  explicit ReferencedNumbers(std::uint64_t first_new = 1) : near_end_(first_new + kNearSpan) {}

  // One reference to object `number`, of any generation.
  void note(std::uint64_t number);
  // The first number from `number` on that a new object may take: above
  // every near reference, and equal to no far one. May lie beyond 32 bits;
  // the caller checks its limits.
  std::uint64_t first_free_from(std::uint64_t number) const;

 private:
  std::uint64_t near_end_;
  std::uint64_t above_near_ = 0;  // one past the highest near reference
  std::set<std::uint64_t> far_;   // the lowest far references, at most kMaxFarNumbers
  // The highest far reference that `far_` no longer holds, 0 when it holds
  // all of them; every such reference lies above all that it holds.
  std::uint64_t far_beyond_ = 0;
};

}  // namespace corvel::cos
