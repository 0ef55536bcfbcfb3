#pragma once
// A byte sink that compresses what it is given into memory in the zlib
// format (RFC 1950) at zlib's default level, piece by piece, so that the
// decoded content of a page is never held whole.

#include <memory>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "errors/result.h"

namespace corvel::pdf {

class ZlibSink final : public ByteSink {
 public:
  static Result<std::unique_ptr<ZlibSink>> start();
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

}  // namespace corvel::pdf
