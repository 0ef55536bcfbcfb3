#include "bytes/rolling_hash.h"

#include <bit>
#include <cstring>

namespace corvel {
namespace {

// The rotation spreads each block over the whole value before the next one is
// folded in, so equal blocks at different places do not cancel out.
constexpr int kRotation = 23;

constexpr std::size_t kBlock = 8;

std::uint64_t load_big_endian(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
  return value;
}

std::uint64_t read_big_endian(const std::array<std::uint8_t, 8>& block) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : block) value = (value << 8) | byte;
  return value;
}

}  // namespace

Result<void> RollingHash::write(std::string_view bytes) {
  absorb(bytes);
  return ok();
}

void RollingHash::mix_block() {
  hash_ = std::rotl(hash_, kRotation) ^ read_big_endian(block_);
  filled_ = 0;
}

void RollingHash::absorb(std::string_view bytes) {
  std::size_t i = 0;
  // Top up a partial block byte by byte, then take whole blocks at once:
  // stream data runs to megabytes.
  while (filled_ != 0 && i < bytes.size()) {
    block_[filled_++] = static_cast<std::uint8_t>(bytes[i++]);
    if (filled_ == block_.size()) mix_block();
  }
  // Four blocks per round: rotating distributes over exclusive or, so the
  // four are folded in independently and then into the running value.
  for (; i + 4 * kBlock <= bytes.size(); i += 4 * kBlock) {
    const char* p = bytes.data() + i;
    hash_ = std::rotl(hash_, 4 * kRotation) ^ std::rotl(load_big_endian(p), 3 * kRotation) ^
            std::rotl(load_big_endian(p + kBlock), 2 * kRotation) ^
            std::rotl(load_big_endian(p + 2 * kBlock), kRotation) ^ load_big_endian(p + 3 * kBlock);
  }
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    hash_ = std::rotl(hash_, kRotation) ^ load_big_endian(bytes.data() + i);
  }
  for (; i < bytes.size(); ++i) block_[filled_++] = static_cast<std::uint8_t>(bytes[i]);
}

RollingHash::Digest RollingHash::finish() const {
  std::array<std::uint8_t, 8> last{};
  for (std::size_t i = 0; i < filled_; ++i) last[i] = block_[i];
  const std::uint64_t value = std::rotl(hash_, kRotation) ^ read_big_endian(last);
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    digest[i] = static_cast<std::uint8_t>(value >> (8 * (digest.size() - 1 - i)));
  }
  return digest;
}

}  // namespace corvel
