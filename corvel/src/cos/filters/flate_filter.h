#pragma once
// FlateDecode: zlib data (RFC 1950 around RFC 1951 deflate) decoded as a byte
// source over the stream's raw bytes. The deflate body goes through zlib as
// raw inflate; the zlib header and the Adler-32 trailer are checked here, so
// that our messages are exact and a truncated stream can be salvaged: every
// byte that could be decoded is handed out, one error line is logged, and the
// stream ends normally.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bytes/byte_io.h"
#include "errors/result.h"

struct z_stream_s;  // zlib's stream state, kept out of this header

namespace corvel::cos {

class FlateFilter final : public ByteSource {
 public:
  // Reads and checks the two-byte zlib header from `inner`, which must
  // outlive the filter. An empty input is an empty stream, not an error.
  static Result<std::unique_ptr<FlateFilter>> create(ByteSource& inner);

  ~FlateFilter() override;
  FlateFilter(const FlateFilter&) = delete;
  FlateFilter& operator=(const FlateFilter&) = delete;

  Result<std::size_t> read(std::span<char> buf) override;

 private:
  explicit FlateFilter(ByteSource& inner);

  // Inflates into `out`; 0 means the deflate data ended. A truncated input
  // is an UnexpectedEof error.
  Result<std::size_t> inflate_into(std::span<char> out);
  Result<void> refill_input();
  // Reads and compares the Adler-32 trailer once all data is out.
  Result<std::size_t> finish();

  ByteSource& inner_;
  std::unique_ptr<z_stream_s> zs_;  // set once the header has passed
  std::vector<char> in_;
  bool input_ended_ = false;
  // Decoded bytes not yet handed out, so that small reads (a parser reading
  // byte by byte) do not call inflate once per byte.
  std::vector<char> out_;
  std::size_t out_pos_ = 0;
  std::size_t out_len_ = 0;
  std::uint32_t adler_ = 1;
  bool data_ended_ = false;  // the deflate data is complete
  bool done_ = false;        // nothing more will be handed out
};

}  // namespace corvel::cos
