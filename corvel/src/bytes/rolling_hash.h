#pragma once
// The digest behind a saved file's trailer /ID: every object byte a save puts
// out is fed on the fly into a RollingHash, so the identifier of the new
// version costs one pass and no second read of the file. The digest is an
// identifier, not a check: nothing verifies it.

#include <array>
#include <cstdint>
#include <string_view>

#include "bytes/byte_io.h"

namespace corvel {

class RollingHash final : public ByteSink {
 public:
  using Digest = std::array<std::uint8_t, 8>;

  // Absorbs every byte; never fails.
  Result<void> write(std::string_view bytes) override;
  void absorb(std::string_view bytes);
  // The digest of the bytes absorbed so far; the state itself is unchanged,
  // so absorbing can go on afterwards.
  Digest finish() const;

 private:
  // Any constant serves; it only has to be the same for every save.
  static constexpr std::uint64_t kStart = 0x9e3779b97f4a7c15ULL;

  void mix_block();

  std::uint64_t hash_ = kStart;
  std::array<std::uint8_t, 8> block_{};
  std::size_t filled_ = 0;
};

// Hands every byte to `inner` and to the hash. Bytes stay absorbed even when
// `inner` then fails.
class HashingPassthrough final : public ByteSink {
 public:
  HashingPassthrough(RollingHash& hasher, ByteSink& inner) : hasher_(hasher), inner_(inner) {}
  Result<void> write(std::string_view bytes) override {
    hasher_.absorb(bytes);
    return inner_.write(bytes);
  }

 private:
  RollingHash& hasher_;
  ByteSink& inner_;
};

}  // namespace corvel
