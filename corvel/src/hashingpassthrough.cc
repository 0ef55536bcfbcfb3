#include "hashingpassthrough.h"

#include <bit>

namespace corvel {
namespace {

// The rotation spreads each block over the whole value before the next one is
// folded in, so equal blocks at different places do not cancel out.
constexpr int kRotation = 23;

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
  for (char c : bytes) {
    block_[filled_++] = static_cast<std::uint8_t>(c);
    if (filled_ == block_.size()) mix_block();
  }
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
