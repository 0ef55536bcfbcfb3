#pragma once
// A byte sink that compresses what it is given into memory in the zlib
// format (RFC 1950), piece by piece, so that what it compresses is never
// held whole. Every stream the library compresses goes through it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel::cos {

// How hard the compressor works: zlib's default level, or its fastest.
enum class ZlibLevel { Default, Fastest };

class ZlibSink final : public ByteSink {
 public:
  // `expected` is how many bytes will be written, 0 when not known: the
  // output is then reserved for the most they can take, so that it never
  // moves while it grows (a buffer that is reserved but not written takes
  // no memory); otherwise it grows as the output comes.
  static Result<std::unique_ptr<ZlibSink>> start(ZlibLevel level = ZlibLevel::Default,
                                                 std::uint64_t expected = 0);
  ~ZlibSink() override;
  ZlibSink(const ZlibSink&) = delete;
  ZlibSink& operator=(const ZlibSink&) = delete;

  Result<void> write(std::string_view bytes) override;
  // Ends the data (the Adler-32 trailer is written) and hands it out.
  Result<std::string> finish();

 private:
  struct State;
  explicit ZlibSink(std::unique_ptr<State> state);
  Result<void> run(int flush);

  std::unique_ptr<State> state_;
};

}  // namespace corvel::cos
