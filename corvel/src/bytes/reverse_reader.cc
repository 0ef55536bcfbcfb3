/*
 * Walks a seekable source backwards in blocks and searches those blocks for the last occurrence of
 * a pattern. The search pulls blocks until one holds a match or an empty one marks the start of
 * the source.
 */
#include "bytes/reverse_reader.h"

#include <algorithm>

namespace corvel {

Result<void> ReverseReader::start() {
  auto end = source_.seek(SeekFrom::End, 0);
  if (!end) return std::move(end).error();
  position_ = *end;
  started_ = true;
  return ok();
}

Result<std::string_view> ReverseReader::next_block() {
  if (!started_) {
    auto started = start();
    if (!started) return std::move(started).error();
  }
  if (position_ == 0) return std::string_view();
  // A source of 20000 bytes gives 3616 to 19999 first, then the short block 0 to 3615.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(position_, kBlockSize));
  const std::uint64_t from = position_ - n;
  auto moved = source_.seek(SeekFrom::Start, static_cast<std::int64_t>(from));
  if (!moved) return std::move(moved).error();
  block_.resize(n);
  std::size_t filled = 0;
  while (filled < n) {
    auto got = source_.read(std::span<char>(block_.data() + filled, n - filled));
    if (!got) return std::move(got).error();
    if (*got == 0) return Error::io(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
    filled += *got;
  }
  // Moved only after a full read, so a failed call leaves the position where it was.
  position_ = from;
  return std::string_view(block_);
}

Result<std::optional<std::uint64_t>> rfind_in_file(SeekableSource& source,
                                                   std::string_view pattern) {
  if (pattern.empty()) return std::optional<std::uint64_t>();
  ReverseReader reader(source);
  // The block read last, followed by the head of the block after it, so that
  // a pattern split across two blocks is still found.
  std::string window;
  std::string carry;
  for (;;) {
    auto block = reader.next_block();
    if (!block) return std::move(block).error();
    if (block->empty()) return std::optional<std::uint64_t>();
    window.assign(*block);
    window += carry;
    const std::size_t at = window.rfind(pattern);
    if (at != std::string::npos) return std::optional<std::uint64_t>(reader.block_position() + at);
    // One byte less than the pattern, so a match cannot lie wholly in the carry and be found
    // twice; for "startxref" that is 8 bytes.
    carry.assign(*block, 0, std::min(block->size(), pattern.size() - 1));
  }
}

}  // namespace corvel
